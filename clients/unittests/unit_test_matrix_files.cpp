// The matrix file readers against damaged and hostile files: each must give
// its error line, hand nothing over and leave the target matrix as it was.
#include "unit_test_files.hpp"
#include "unit_test_reference.hpp"

#include "base/host/host_io.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "utils/allocate_free.hpp"
#include "utils/lattixio.hpp"

#include <gtest/gtest-spi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace velquin;
using namespace velquin_unit;
using namespace std::string_literals;

namespace
{
// 3 x 3, four entries; column 2 of row 0 and row 2 empty.
Csr<double> small()
{
    // The built arrays are offsets {0, 2, 3, 4}, columns {0, 2, 1, 0} and values {1.5, -2, 3,
    // 4.25}. The byte patches in damaged_csr_files() and the lattixio test count on these sizes,
    // so a changed shape here moves every offset computed there.
    Csr<double> A(3);
    A.add(0, 1.5);
    A.add(2, -2.0);
    A.end_row();
    A.add(1, 3.0);
    A.end_row();
    A.add(0, 4.25);
    A.end_row();
    return A;
}

// A 2 x 2 matrix that the failed reads must leave in place.
Csr<double> target()
{
    // It differs from small() in size, columns and values, so a reader that replaced even one
    // array before failing shows up in the comparisons of expect_refused().
    Csr<double> A(2);
    A.add(0, 7.0);
    A.end_row();
    A.add(1, 8.0);
    A.end_row();
    return A;
}

// One input for expect_refused(). The Matrix Market tests use plain string pairs instead, because
// their files are text and can serve as their own trace.
struct damaged
{
    const char* what;
    Bytes bytes;
    std::string message; // the first line the reader prints
};

// Reads each damaged file into a matrix holding target(): the result is false,
// the message is the reader's, and the matrix keeps its arrays.
// Through a pipe (pipe true) the file cannot be seeked.
void expect_refused(const std::vector<damaged>& cases, const std::string& file,
                    const std::function<bool(HostMatrixCSR<double>&)>& read, bool pipe = false)
{
    // One reference serves all cases, while each case gets its own matrix built from it, so a case
    // that damages its matrix cannot affect the next one.
    const Csr<double> kept = target();
    for(const damaged& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Declared outside the branch so that the pipe lives through the read and the checks and
        // is torn down only at the end of this case, before the next case makes a pipe under the
        // same name.
        std::unique_ptr<fifo_file> fifo;
        if(pipe)
        {
            fifo = std::make_unique<fifo_file>(file, c.bytes);
            // A fatal assertion returns from this helper only: the remaining cases are skipped,
            // but the calling test goes on with the statements after the call.
            ASSERT_TRUE(fifo->made()) << file;
        }
        else
        {
            write_bytes(file, c.bytes);
        }
        auto A = kept.host_csr();
        // The capture encloses nothing but the read. It has to be ended before the checks below,
        // or their own failure output would be swallowed with the reader's line.
        testing::internal::CaptureStdout();
        const bool ok = read(*A);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok);
        // Only the first line is compared, so a reader may print more detail after it. Without a
        // newline, find() gives npos and the whole output is compared.
        EXPECT_EQ(out.substr(0, out.find('\n')), c.message);
        // The arrays are copied out of the matrix again after the failed read, which also shows
        // that it is still usable and not left half cleared.
        const Csr<double> after = csr_of(*A);
        EXPECT_EQ(after.n, kept.n);
        EXPECT_EQ(after.row_offset, kept.row_offset);
        EXPECT_EQ(after.col, kept.col);
        EXPECT_EQ(after.val, kept.val);
    }
    std::remove(file.c_str());
}

Bytes text(const std::string& s)
{
    // Built from the iterator range and not from a C string, so NUL bytes inside the text reach
    // the file. Several damaged Matrix Market files depend on that.
    return Bytes(s.begin(), s.end());
}

std::string repeated(const std::string& s, int times)
{
    std::string r;
    for(int k = 0; k < times; ++k)
    {
        r += s;
    }
    return r;
}
} // namespace

// ---------------------------------------------------------------------------
// Matrix Market

struct mtx_result
{
    // Set by read_mtx() from the reader's result; the sizes below start at -7, a value no valid
    // file can give, so a size that was never written cannot pass for a real one.
    bool ok;
    int nrow = -7;
    int ncol = -7;
    int64_t nnz = -7;
    std::vector<int> row;
    std::vector<int> col;
    std::vector<double> val;
    std::string out;
};

// T is the type asked of the reader and need not match the field named in the file, which is how
// the tests cover complex files read as real and the reverse. The entries are copied into vectors
// and the reader's arrays freed here, so callers own nothing. Values are returned only through the
// optional pointer.
template <typename T> mtx_result read_mtx(const std::string& file, std::vector<T>* values = nullptr)
{
    mtx_result r;
    int* row = nullptr;
    int* col = nullptr;
    T* val = nullptr;
    testing::internal::CaptureStdout();
    r.ok = read_matrix_mtx(r.nrow, r.ncol, r.nnz, &row, &col, &val, file.c_str());
    r.out = testing::internal::GetCapturedStdout();
    // A file without entries succeeds with nnz 0. Nothing is copied then and the pointers are not
    // checked, so row, col and the caller's values stay as they were, which for fresh vectors
    // means empty.
    if(r.ok && r.nnz > 0)
    {
        r.row.assign(row, row + r.nnz);
        r.col.assign(col, col + r.nnz);
        if(values != nullptr)
        {
            values->assign(val, val + r.nnz);
        }
    }
    else if(!r.ok)
    {
        // A failed read hands nothing over.
        EXPECT_EQ(row, nullptr);
        EXPECT_EQ(col, nullptr);
        EXPECT_EQ(val, nullptr);
    }
    // Reached on success and on failure alike, so after a refused file these calls get null
    // pointers.
    free_host(&row);
    free_host(&col);
    free_host(&val);
    return r;
}

const std::string mtx_banner = "%%MatrixMarket matrix coordinate real general\n";
const std::string mtx_bad_data = "ReadFileMTX: invalid matrix data";

// Damaged Matrix Market files and the line each gives.
std::vector<std::pair<std::string, std::string>> damaged_mtx_files()
{
    const std::string& banner = mtx_banner;
    const std::string bad_banner = "ReadFileMTX: invalid matrix market banner";
    const std::string& bad_data = mtx_bad_data;
    // The first group breaks the banner, the second the size line or the entries. Each file has a
    // single defect: "3 3 5" is followed by four entries, "4 1" names a row beyond 3, and "1 0"
    // breaks the 1-based numbering. The symmetric 3 x 2 and hermitian 1 x 2 files have entries in
    // range, but their mirrors would fall outside the matrix. The literals with a NUL need the s
    // suffix, because a plain literal would end at that byte when it becomes a string.
    return {
        {"", bad_banner},
        {"%%MatrixMarket matrix coordinate real\n3 3 0\n", bad_banner},
        {"%%matrixmarket matrix coordinate real general\n3 3 0\n", bad_banner},
        {"%%MatrixMarket matrix array real general\n3 3\n1\n", bad_banner},
        {"%%MatrixMarket matrix coordinate real skew-symmetric\n3 3 0\n", bad_banner},
        {"%%MatrixMarket matrix coordinate real general" + std::string(80, 'x') + "\n3 3 0\n",
         bad_banner},
        {banner + "% only comments\n\n", bad_data},
        {banner + "3 3\n5\n", bad_data},
        {banner + "-3 3 1\n1 1 1.0\n", bad_data},
        {banner + "3 -3 1\n1 1 1.0\n", bad_data},
        {banner + "3 3 -1\n", bad_data},
        {banner + "3 3 2147483648\n1 1 1.0\n", bad_data},
        {banner + "3 3 1000000\n1 1 1.0\n", bad_data},
        {banner + "99999999999 3 1\n1 1 1.0\n", bad_data},
        {banner + "3 3 5\n1 1 1\n2 2 1\n3 3 1\n1 2 1\n", bad_data},
        {banner + "3 3 1\n4 1 1.0\n", bad_data},
        {banner + "3 3 1\n1 0 1.0\n", bad_data},
        {banner + "3 3 1\n1 99999999999 1.0\n", bad_data},
        {banner + "3 3 1\n1 1 abc\n", bad_data},
        {banner + "3 3 1\n1 1\n", bad_data},
        {banner + "3 3 1\n1 1 1.5" + std::string(67, 'x') + "\n", bad_data},
        {"%%MatrixMarket matrix coordinate complex general\n3 3 1\n1 1 1.0\n", bad_data},
        {"%%MatrixMarket matrix coordinate complex hermitian\n1 2 1\n1 2 2 0\n", bad_data},
        {"%%MatrixMarket matrix coordinate real symmetric\n3 2 1\n3 1 1.0\n", bad_data},
        // A NUL byte is refused wherever it would cut a number short.
        {"%%MatrixMarket matrix coordinate real general\0\n3 3 0\n"s, bad_banner},
        {banner + "\0\n3 3 1\n1 1 1.0\n"s, bad_data},
        {banner + "3 3 1\0\n1 1 1.0\n"s, bad_data},
        {banner + "3 3 1\n1\0 1 1.0\n"s, bad_data},
        {banner + "3 3 1\n1 1 1.0\0\n"s, bad_data},
        {banner + "3 3 1\n1 1\0\n1.0\n"s, bad_data},
    };
}

// Compares the reader's whole output, not just its first line, so a refusal must print exactly one
// line. That the output pointers stay null is checked inside read_mtx().
TEST(matrix_files, matrix_market_refuses_damaged_files)
{
    const std::string file = temp_file("mtx");
    for(const auto& c : damaged_mtx_files())
    {
        SCOPED_TRACE(c.first);
        write_bytes(file, text(c.first));
        const mtx_result r = read_mtx<double>(file);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.out, c.second + "\n");
    }

    // With the file gone, the same path now exercises the failure to open, which has its own
    // message with the file name in it.
    std::remove(file.c_str());
    const mtx_result missing = read_mtx<double>(file);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.out, "ReadFileMTX: cannot open file " + file + "\n");
}

TEST(matrix_files, matrix_market_reads_what_common_tools_write)
{
    const std::string file = temp_file("mtx");
    struct accepted
    {
        const char* what;
        std::string content;
        std::vector<int> row;
        std::vector<int> col;
        std::vector<double> val;
    };
    // Files count rows and columns from 1 and the reader returns them from 0, so "1 3 2.5" is
    // expected as row 0, column 2. Entries keep the order of the file. In the symmetric case three
    // stored entries become four: (2,1) is followed at once by its mirror (1,2), while the
    // diagonal entries are not doubled.
    const std::vector<accepted> cases = {
        {"CRLF, upper-case fields, comments and blank lines",
         "%%MatrixMarket MATRIX Coordinate Real General\r\n% a comment\r\n\r\n2 3 2\r\n1 3 "
         "2.5\r\n2 1 -1e-3\r\n",
         {0, 1},
         {2, 0},
         {2.5, -1e-3}},
        {"six banner words, an entry over two lines",
         "%%MatrixMarket matrix coordinate integer general extra\n2 2 1\n2\n2 7\n",
         {1},
         {1},
         {7.0}},
        {"pattern",
         "%%MatrixMarket matrix coordinate pattern general\n2 2 2\n1 1\n2 1\n",
         {0, 1},
         {0, 0},
         {1.0, 1.0}},
        {"symmetric: the mirror follows its entry",
         "%%MatrixMarket matrix coordinate real symmetric\n2 2 3\n1 1 4\n2 1 -1\n2 2 5\n",
         {0, 1, 0, 1},
         {0, 0, 1, 1},
         {4, -1, -1, 5}},
        {"complex into a real matrix keeps the real parts",
         "%%MatrixMarket matrix coordinate complex general\n1 1 1\n1 1 3 9\n",
         {0},
         {0},
         {3}},
        {"without entries", "%%MatrixMarket matrix coordinate real general\n4 5 0\n", {}, {}, {}},
        // The comment ends at its newline, not at the NUL: the size line
        // after it is read, and the line after that is the entry.
        {"a NUL byte in a comment",
         mtx_banner + "%\0 a comment\n4 4 1\n3 3 1\n1 1 7\n"s,
         {2},
         {2},
         {1.0}},
        {"a comment of numbers longer than a line buffer",
         "%%MatrixMarket matrix coordinate real general\n%" + repeated(" 7 8 9", 300) + "\n%" +
             std::string(1023, ' ') + "\n2 2 1\n2 1 0.5\n",
         {1},
         {0},
         {0.5}},
        {"tokens of 70 digits",
         "%%MatrixMarket matrix coordinate real general\n2 2 1\n" + std::string(69, '0') +
             "2 1 3.141592653589793238462643383279502884197169399375105820974944592307816\n",
         {1},
         {0},
         {3.14159265358979323846}},
    };
    // The long comment holds 1800 characters of numbers: a reader that took it in pieces and
    // treated a later piece as a new line would find a size line such as "7 8 9" there. In the
    // 70-digit case, 69 zeros before the 2 still mean row 2, so a long token must be neither cut
    // nor refused for its length.
    for(const accepted& c : cases)
    {
        SCOPED_TRACE(c.what);
        write_bytes(file, text(c.content));
        // Made anew for each case. A file without entries leaves it untouched, and it must then
        // equal the empty expected list, so a vector kept across cases would hold the previous
        // values.
        std::vector<double> values;
        const mtx_result r = read_mtx<double>(file, &values);
        ASSERT_TRUE(r.ok) << r.out;
        // The count is the one after mirroring, so it is compared with the expected lists and not
        // with the number in the size line: 4 and not 3 for the symmetric file.
        EXPECT_EQ(r.nnz, static_cast<int64_t>(c.row.size()));
        EXPECT_EQ(r.row, c.row);
        EXPECT_EQ(r.col, c.col);
        EXPECT_EQ(values, c.val);
    }

    // Hermitian storage conjugates the mirror; real values get imaginary 0.
    write_bytes(file, text("%%MatrixMarket matrix coordinate complex hermitian\n2 2 2\n1 1 2 0\n2 "
                           "1 1 3\n"));
    // The file stores (1,1) = 2+0i and (2,1) = 1+3i. The reader adds (1,2) = 1-3i right after the
    // latter, which gives the three values in the order expected below.
    std::vector<std::complex<double>> z;
    ASSERT_TRUE(read_mtx<std::complex<double>>(file, &z).ok);
    EXPECT_EQ(z, (std::vector<std::complex<double>>{{2, 0}, {1, 3}, {1, -3}}));
    write_bytes(file, text("%%MatrixMarket matrix coordinate real general\n1 1 1\n1 1 0.5\n"));
    ASSERT_TRUE(read_mtx<std::complex<float>>(file).ok);

    // The writer prints doubles with 17 significant digits.
    const int row[] = {0, 2};
    // Indices go in counted from 0 and come out counted from 1: the pair (0, 1) is written as "1
    // 2" and (2, 0) as "3 1".
    const int col[] = {1, 0};
    const double val[] = {0.1, -123456.789012345};
    ASSERT_TRUE(write_matrix_mtx(3, 2, 2, row, col, val, file.c_str()));
    const Bytes written = read_bytes(file);
    EXPECT_EQ(std::string(written.begin(), written.end()),
              "%%MatrixMarket matrix coordinate real general\n3 2 2\n1 2 0.10000000000000001\n3 1 "
              "-123456.78901234501\n");
    std::remove(file.c_str());

    testing::internal::CaptureStdout();
    EXPECT_FALSE(write_matrix_mtx(3, 2, 2, row, col, val,
                                  (testing::TempDir() + "no/such/dir/a.mtx").c_str()));
    // rfind() with position 0 can match only at the start, so the result 0 means that the output
    // begins with this text. The path that follows depends on the temporary directory and is not
    // compared.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("WriteFileMTX: cannot open file ", 0),
              0u);
}

// A written file read back gives every value's bits, for each value type.
TEST(matrix_files, matrix_market_round_trip_keeps_every_bit)
{
    const std::string file = temp_file("mtx");
    // The argument only carries the type; its value is never used. A fatal assertion inside leaves
    // the lambda alone, so the other types are still tried after one of them fails.
    auto round_trip = [&](auto tag)
    {
        using T = decltype(tag);
        using R = typename std::conditional<std::is_same<T, float>::value ||
                                                std::is_same<T, std::complex<float>>::value,
                                            float, double>::type;
        // Fractions without a finite binary form need every printed digit, the two subnormal
        // values and the maximum probe the ends of the range, and -0.0 probes the sign of zero. R
        // is the real type behind T, so the limits are those of the precision under test.
        const std::vector<R> parts = {R(1) / R(3),
                                      R(0.1),
                                      R(-2) / R(7),
                                      std::numeric_limits<R>::denorm_min(),
                                      std::numeric_limits<R>::min() / R(3),
                                      std::numeric_limits<R>::max(),
                                      R(-123456.789012345),
                                      // the next value after 1000: 9 digits in float, 17 in double
                                      std::nextafter(R(1000), R(2000)),
                                      R(-0.0)};
        std::vector<T> val;
        for(size_t k = 0; k < parts.size(); ++k)
        {
            if constexpr(std::is_same<T, R>::value)
            {
                val.push_back(parts[k]);
            }
            else
            {
                // The imaginary part is taken from the other end of the list, so the two parts
                // differ: element 0 is (1/3, -0.0) and element 8 is (-0.0, 1/3). Swapped parts
                // would therefore be noticed. Only the middle element, 4 of 0 to 8, pairs a value
                // with itself.
                val.push_back(T(parts[k], parts[parts.size() - 1 - k]));
            }
        }
        const int n = static_cast<int>(val.size());
        std::vector<int> idx(val.size());
        for(int k = 0; k < n; ++k)
        {
            // The same list serves as row and column indices, so the values lie on the diagonal.
            // No position repeats, and value k comes back as value k.
            idx[k] = k;
        }
        ASSERT_TRUE(write_matrix_mtx(n, n, n, idx.data(), idx.data(), val.data(), file.c_str()));
        std::vector<T> back;
        const mtx_result r = read_mtx<T>(file, &back);
        ASSERT_TRUE(r.ok) << r.out;
        ASSERT_EQ(back.size(), val.size());
        for(size_t k = 0; k < val.size(); ++k)
        {
            SCOPED_TRACE(k);
            // Bytes are compared because == would accept 0.0 for -0.0 and so miss a lost sign.
            EXPECT_EQ(std::memcmp(&back[k], &val[k], sizeof(T)), 0);
        }
    };
    round_trip(double());
    round_trip(float());
    round_trip(std::complex<double>());
    round_trip(std::complex<float>());
    std::remove(file.c_str());
}

// A file that cannot be seeked (a pipe) reads as the same file on disk does,
// also past the first piece of its growing arrays; a count that the input
// does not hold is refused without being allocated.
TEST(matrix_files, matrix_market_reads_from_a_pipe)
{
    const std::string file = temp_file("mtx");
    const std::string pipe = temp_file("pipe.mtx");
    // The declared count is 9999: 5000 diagonal entries and 4999 below the diagonal. Mirroring
    // turns them into 5000 + 2 * 4999 = 14998, so the reader's arrays must grow well beyond what
    // the small files need.
    std::string band = "%%MatrixMarket matrix coordinate real symmetric\n% band\n5000 5000 9999\n";
    for(int i = 1; i <= 5000; ++i)
    {
        band += std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i) + ".5\n";
        if(i < 5000)
        {
            band += std::to_string(i + 1) + " " + std::to_string(i) + " -0.25\n";
        }
    }
    for(const std::string& content :
        {band, mtx_banner + "2 3 2\n1 3 2.5\n2 1 -1e-3\n", mtx_banner + "4 5 0\n"})
    {
        write_bytes(file, text(content));
        std::vector<double> expected;
        // The read from disk is the reference, so the pipe is tested for agreement with it and no
        // expected lists are needed here. The plain tests above check the disk reader by itself.
        const mtx_result on_disk = read_mtx<double>(file, &expected);
        ASSERT_TRUE(on_disk.ok) << on_disk.out;
        fifo_file fifo(pipe, text(content));
        ASSERT_TRUE(fifo.made()) << pipe;
        std::vector<double> values;
        const mtx_result r = read_mtx<double>(pipe, &values);
        ASSERT_TRUE(r.ok) << r.out;
        EXPECT_EQ(r.nrow, on_disk.nrow);
        EXPECT_EQ(r.ncol, on_disk.ncol);
        EXPECT_EQ(r.nnz, on_disk.nnz);
        EXPECT_EQ(r.row, on_disk.row);
        EXPECT_EQ(r.col, on_disk.col);
        EXPECT_EQ(values, expected);
    }

    std::vector<std::pair<std::string, std::string>> cases = damaged_mtx_files();
    // The count is the largest int and so in range by itself. In a pipe the size of the input is
    // not known beforehand, so only its end, after two entries, shows the count to be false.
    cases.push_back({mtx_banner + "3 3 2147483647\n1 1 1.0\n2 2 2.0\n", mtx_bad_data});
    // The last line, "5000 5000 5000.5", has 17 characters with its newline. Cutting 20 also takes
    // three from the line before and leaves "5000 4999 -0.", so at most 9998 of the 9999 declared
    // entries are there.
    cases.push_back({band.substr(0, band.size() - 20), mtx_bad_data});
    for(const auto& c : cases)
    {
        // Shortened because the cut band file is thousands of lines long and would bury the
        // failure message.
        SCOPED_TRACE(c.first.substr(0, 200));
        fifo_file fifo(pipe, text(c.first));
        ASSERT_TRUE(fifo.made()) << pipe;
        // Read into complex values here, where the test from disk reads doubles, so the refusals
        // are covered for a second value type as well.
        const mtx_result r = read_mtx<std::complex<double>>(pipe);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.out, c.second + "\n");
    }
    std::remove(file.c_str());
}

// The pipe behind the tests above never hangs a test: a reader that stops
// reading while it holds the pipe open, or that never opens it, fails the
// test once the writer's deadline passes, and so does one that opens it a
// second time (it is given the bytes again rather than left waiting); a
// reader that takes everything, or closes the pipe early as a refusing reader
// does, fails nothing.
TEST(matrix_files, pipe_writer_fails_a_reader_that_stops_within_its_deadline)
{
    const std::string pipe = temp_file("held.pipe");
    // Four times a pipe's buffer, so that a reader that stops leaves the writer waiting.
    const Bytes bytes(size_t(256) << 10, 'x');
    // Short, because the cases with an idle or absent reader have to wait it out in full. The
    // limit of ten seconds checked below is far above it, so a slow machine does not fail the test
    // while a hang does.
    const auto deadline = std::chrono::milliseconds(300);

    // One kind of reader, played by the test itself: whether it opens the pipe, how far it reads,
    // when it closes, and which failure the pipe must report.
    struct Case
    {
        const char* what;
        bool opens;
        size_t reads;        // bytes read before stopping; SIZE_MAX to the end
        bool closes;         // before the writer is joined
        const char* failure; // empty: none
        bool reopens = false; // and reads everything again, after closing
    };
    const Case cases[] = {
        {"reads everything", true, SIZE_MAX, true, ""},
        {"closes the pipe after 100 bytes", true, 100, true, ""},
        {"holds the pipe open after 100 bytes", true, 100, false,
         "holds it open but stopped reading: "},
        {"holds the pipe open unread", true, 0, false, "holds it open but stopped reading: "},
        {"never opens the pipe", false, 0, false, "no reader opened the pipe"},
        {"opens the pipe again", true, SIZE_MAX, true, "opened again after its bytes were written", true},
    };
    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto started = std::chrono::steady_clock::now();
        testing::TestPartResultArray failures;
        // Holds -1 whenever the reader has nothing open; the code after the block relies on this
        // to close only what a case left open.
        int fd = -1;
        size_t got = 0;
        // Reads until got reaches the limit, the input ends or read() fails. The counter is shared
        // by both openings, so the second adds to the first. With a limit of 0 the loop is not
        // entered at all, which gives the reader that opens the pipe and never reads.
        const auto read_up_to = [&](size_t limit)
        {
            char buffer[4096];
            while(got < limit)
            {
                const ssize_t n = ::read(fd, buffer, std::min(sizeof(buffer), limit - got));
                if(n <= 0)
                {
                    break;
                }
                got += static_cast<size_t>(n);
            }
        };
        {
            // Declared before the pipe, so it is destroyed after it: a failure reported while the
            // pipe is torn down is still collected in failures and does not fail this test. It
            // catches failures of the current thread only, so the pipe has to report from here and
            // not from its writer's thread.
            testing::ScopedFakeTestPartResultReporter catcher(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &failures);
            fifo_file fifo(pipe, bytes, deadline);
            ASSERT_TRUE(fifo.made()) << pipe;
            if(c.opens)
            {
                fd = ::open(pipe.c_str(), O_RDONLY);
                ASSERT_GE(fd, 0) << pipe;
                read_up_to(c.reads);
                if(c.closes)
                {
                    ::close(fd);
                    fd = -1;
                }
            }
            if(c.reopens)
            {
                // With no writer left, this open waits until the pipe's deadline.
                fd = ::open(pipe.c_str(), O_RDONLY);
                ASSERT_GE(fd, 0) << pipe;
                read_up_to(SIZE_MAX);
                ::close(fd);
                fd = -1;
            }
        }
        // The cases that hold the pipe open close it only here, after the pipe object is gone.
        // Closing inside the block would end the writer's wait early and the deadline would never
        // be tested.
        if(fd >= 0)
        {
            ::close(fd);
        }
        // Taken after the block, so the time includes tearing down the pipe and any wait for its
        // deadline.
        const auto took = std::chrono::steady_clock::now() - started;

        EXPECT_LT(took, std::chrono::seconds(10));
        // A limit of SIZE_MAX counts as the full 262144 bytes, and the reader that opens twice
        // must get them twice, 524288 in all. A limit of 100 gives exactly 100, since each read()
        // asks for no more than what is left.
        EXPECT_EQ(got, std::min(c.reads, bytes.size()) * (c.reopens ? 2 : 1));
        if(*c.failure == '\0')
        {
            // The streamed part is evaluated only when the comparison fails, so element 0 exists
            // whenever it is asked for.
            EXPECT_EQ(failures.size(), 0) << failures.GetTestPartResult(0).message();
        }
        else
        {
            // Exactly one failure is allowed, and it must be non-fatal and name both the cause and
            // the pipe, so that a test that uses a pipe can be diagnosed from the message alone.
            ASSERT_EQ(failures.size(), 1);
            const testing::TestPartResult& f = failures.GetTestPartResult(0);
            EXPECT_TRUE(f.nonfatally_failed());
            EXPECT_NE(std::string(f.message()).find(c.failure), std::string::npos) << f.message();
            EXPECT_NE(std::string(f.message()).find(pipe), std::string::npos) << f.message();
        }
    }
}

// ---------------------------------------------------------------------------
// Binary CSR

// Damaged variants of the binary CSR file of small(), written to file.
std::vector<damaged> damaged_csr_files(const std::string& file)
{
    // A non-fatal check, since the fatal ones can be used only in functions that return nothing.
    // The same holds for the size check below, which therefore returns an empty list by hand.
    EXPECT_TRUE(small().host_csr()->WriteFileCSR(file));
    const Bytes good = read_bytes(file);

    // Layout after the 25-byte header line: version, nrow, ncol, nnz, four
    // 32-bit offsets, four columns, four doubles.
    const size_t h = 25;
    const size_t nrow = h + 4;
    const size_t ncol = h + 12;
    const size_t nnz = h + 20;
    const size_t ptr = h + 28;
    const size_t col = ptr + 16;
    EXPECT_EQ(good.size(), col + 16 + 32);
    if(good.size() != col + 16 + 32)
    {
        return {};
    }

    const std::string header = "ReadFileCSR: invalid Velquin matrix header";
    const std::string data = "ReadFileCSR: invalid matrix data";
    // The casts give each patch the width of its field. Several values are picked to slip past a
    // careless check: 2^61 rows of 4-byte offsets make 2^63 bytes, beyond int64_t, and an ncol of
    // 2^32 + 3 has 3, the right value, in its low 32 bits. The third offset set to 0 gives {0, 2,
    // 0, 4}, where both ends are still correct. The older layout is reached by patching the
    // version and then a 32-bit nrow straight after it.
    return {
        {"empty file", {}, header},
        {"truncated header line", cut(good, 10), header},
        {"other header", text("#Velquin binary vector file\n"), header},
        {"no version", cut(good, h + 2), data},
        {"truncated sizes", cut(good, nnz + 3), data},
        {"negative nrow", patched(good, nrow, int64_t(-1)), data},
        {"negative ncol", patched(good, ncol, int64_t(-3)), data},
        {"negative nnz", patched(good, nnz, int64_t(-4)), data},
        {"huge nrow", patched(good, nrow, int64_t(1) << 61), data},
        {"huge nnz", patched(good, nnz, int64_t(1) << 40), data},
        {"ncol beyond int", patched(good, ncol, int64_t(1) << 31), data},
        {"ncol beyond 32 bits", patched(good, ncol, (int64_t(1) << 32) + 3), data},
        {"nnz beyond the file", patched(good, nnz, int64_t(5)), data},
        {"truncated values", cut(good, good.size() - 1), data},
        {"truncated columns", cut(good, col + 5), data},
        {"first offset not 0", patched(good, ptr, int32_t(1)), data},
        {"offsets not monotone", patched(good, ptr + 8, int32_t(0)), data},
        {"last offset not nnz", patched(good, ptr + 12, int32_t(3)), data},
        {"column equal to ncol", patched(good, col, int32_t(3)), data},
        {"negative column", patched(good, col + 4, int32_t(-1)), data},
        {"old layout with negative nrow",
         patched(patched(good, h, int32_t(29999)), h + 4, int32_t(-2)), data},
        // Counts near the index limits that only the input's end refutes.
        {"rows beyond the input", patched(good, nrow, int64_t(2147483646)), data},
        {"entries beyond the input", patched(good, nnz, int64_t(2147483647)), data},
    };
}

TEST(matrix_files, binary_csr_refuses_damaged_files)
{
    const std::string file = temp_file("csr");
    // The list is complete in memory before the first case runs, so the cases may overwrite the
    // good file under the same name.
    expect_refused(damaged_csr_files(file), file,
                   [&](HostMatrixCSR<double>& A) { return A.ReadFileCSR(file); });

    std::remove(file.c_str());
    auto A = target().host_csr();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(A->ReadFileCSR(file));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ReadFileCSR: cannot open file " + file + "\n");
}

TEST(matrix_files, binary_csr_reads_the_older_layout)
{
    // Version 29999: 32-bit sizes; offsets, columns and values as today.
    const std::string file = temp_file("csr");
    Bytes b = text("#Velquin binary csr file\n");
    // Appends the raw bytes of its argument, so the type of the argument decides the width in the
    // file: the casts to int32_t and the plain double literals below are part of the layout.
    auto put = [&](auto v)
    {
        const char* p = reinterpret_cast<const char*>(&v);
        b.insert(b.end(), p, p + sizeof(v));
    };
    // After the version come nrow 2, ncol 3 and nnz 2, in 32 bits each. A reader that took them
    // for 64-bit sizes would join nrow and ncol into one number.
    put(int32_t(29999));
    put(int32_t(2));
    put(int32_t(3));
    put(int32_t(2));
    for(int32_t v : {0, 1, 2})
    {
        put(v);
    }
    put(int32_t(2));
    put(int32_t(0));
    put(0.5);
    put(-1.0);
    write_bytes(file, b);

    // The matrix starts as the 2 x 2 target(), so a successful read must replace its contents; the
    // column count of 3 shows that the new sizes were taken over.
    auto A = target().host_csr();
    ASSERT_TRUE(A->ReadFileCSR(file));
    const Csr<double> r = csr_of(*A);
    EXPECT_EQ(r.n, 2);
    EXPECT_EQ(r.m, 3);
    EXPECT_EQ(r.row_offset, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(r.col, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(r.val, (std::vector<double>{0.5, -1.0}));
    std::remove(file.c_str());
}

// Through a pipe, which cannot be seeked, a file reads as it does from disk
// and every damaged file is refused with the same line; claimed counts that
// the input does not hold are never allocated.
TEST(matrix_files, binary_csr_reads_from_a_pipe)
{
    const std::string file = temp_file("csr");
    const std::string pipe = temp_file("pipe.csr");
    // The tridiagonal matrix is converted to Csr<double> because both elements of the list must
    // have one type. The large one takes more than a few reads from the pipe, the small one has
    // its end close behind the header.
    for(const Csr<double>& ref : {Csr<double>(Tridiagonal<double>(5000)), small()})
    {
        ASSERT_TRUE(ref.host_csr()->WriteFileCSR(file));
        fifo_file fifo(pipe, read_bytes(file));
        ASSERT_TRUE(fifo.made()) << pipe;
        auto A = target().host_csr();
        ASSERT_TRUE(A->ReadFileCSR(pipe));
        const Csr<double> r = csr_of(*A);
        EXPECT_EQ(r.n, ref.n);
        EXPECT_EQ(r.m, ref.m);
        EXPECT_EQ(r.row_offset, ref.row_offset);
        EXPECT_EQ(r.col, ref.col);
        EXPECT_EQ(r.val, ref.val);
    }
    // Two names are in play: the good file is written to disk to derive the damaged bytes, and the
    // reader sees them only through the pipe.
    expect_refused(
        damaged_csr_files(file), pipe,
        [&](HostMatrixCSR<double>& A) { return A.ReadFileCSR(pipe); }, true);
    std::remove(file.c_str());
}

// ---------------------------------------------------------------------------
// lattixio

TEST(matrix_files, lattixio_csr_refuses_damaged_files)
{
    const std::string file = temp_file("lxio");
    ASSERT_TRUE(small().host_csr()->WriteFileLXIO(file));
    const Bytes good = read_bytes(file);

    // The object starts after the 16-byte header; its fields follow the
    // 512-byte name, then the pointer, index and value records.
    const size_t o = 16 + 512;
    const size_t dir = o + 8;
    const size_t m = o + 16;
    const size_t n = o + 24;
    const size_t nnz = o + 32;
    const size_t ptr_t = o + 40;
    const size_t val_t = o + 56;
    const size_t base = o + 64;
    const size_t ptr = o + 72;        // size, count, 4 offsets
    const size_t col = ptr + 16 + 16; // size, count, 4 columns
    ASSERT_EQ(good.size(), col + 16 + 16 + 16 + 32);

    // The messages tell how far a read got: opening checks the container header, then come the
    // object's fields, then the arrays, and last the matrix itself. A case that fails at another
    // stage than expected fails the test, although the file was refused.
    const std::string open = "ReadFileLXIO: cannot open file " + file;
    const std::string meta = "ReadFileLXIO: lattixiox_read_metadata_sparse_csx failed";
    const std::string read = "ReadFileLXIO: lattixiox_read_sparse_csx failed";
    const std::string invalid = "ReadFileLXIO: invalid matrix data";
    // The limits are tested one past the end: 2^63 rows for int64_t and 2^31 for the 32-bit
    // counts. Counts of 1000000 are within those limits, so only the size of the file refutes
    // them. Offsets {0, 2, 1, 4} have correct ends and fail only on order. Index base one is
    // refused by this reader, though lattixio_container_round_trips reads such an object through
    // the C interface.
    expect_refused(
        {
            {"text file shorter than the header", text("not a matrix\n"), open},
            {"other container version", patched(good, 9, char('2')), open},
            {"header only", cut(good, 16), meta},
            {"truncated metadata", cut(good, nnz + 4), meta},
            {"an object of another kind", patched(good, o, uint64_t(lattixio_format_sparse_coo)),
             meta},
            {"format code out of range", patched(good, o, uint64_t(9)), meta},
            {"type code int8", patched(good, ptr_t, uint64_t(6)), meta},
            {"index base 2", patched(good, base, uint64_t(2)), meta},
            {"index base one", patched(good, base, uint64_t(1)), meta},
            {"stored by columns", patched(good, dir, uint64_t(1)),
             "ReadFileLXIO: the matrix is stored with a CSC format."},
            {"nrow beyond int64", patched(good, m, uint64_t(1) << 63),
             "ReadFileLXIO: nrow from file exceeds int64_t limit, nrow = 9223372036854775808"},
            {"nnz beyond the row offsets", patched(good, nnz, uint64_t(2147483648u)),
             "ReadFileLXIO: nnz exceeds PointerType limit, nnz = 2147483648"},
            {"ncol beyond int", patched(good, n, uint64_t(2147483648u)),
             "ReadFileLXIO: ncol exceeds PointerType limit, ncol = 2147483648"},
            {"counts beyond the file", patched(good, nnz, uint64_t(1000000)), read},
            {"rows beyond the file", patched(good, m, uint64_t(1000000)), read},
            {"record count differs", patched(good, ptr + 8, uint64_t(3)), read},
            {"record element size differs", patched(good, col, uint64_t(8)), read},
            {"truncated values", cut(good, good.size() - 4), read},
            {"values stored as complex", patched(good, val_t, uint64_t(lattixio_type_complex64)),
             "ReadFileLXIO: the stored element types cannot be converted"},
            {"first offset not 0", patched(good, ptr + 16, int32_t(1)), invalid},
            {"offsets not monotone", patched(good, ptr + 24, int32_t(1)), invalid},
            {"column equal to ncol", patched(good, col + 16, int32_t(3)), invalid},
            {"negative column", patched(good, col + 20, int32_t(-5)), invalid},
        },
        file, [&](HostMatrixCSR<double>& A) { return A.ReadFileLXIO(file); });
}

// Files written through the C interface with other element types than the
// host's: offsets and values go through conversions, indices must fit.
TEST(matrix_files, lattixio_csr_converts_stored_types)
{
    const std::string file = temp_file("lxio");
    const int64_t ptr[] = {0, 1, 2};
    const int32_t col[] = {1, 0};
    const float val[] = {0.25f, -3.5f};
    // Writes a 2 x 2 matrix with two entries over the same file each time. Every array is passed
    // with its own type code, and the two must agree, because the untyped pointers carry no type
    // for the compiler to check.
    auto write = [&](const void* p, lattixio_type pt, const void* c, lattixio_type ct,
                     const void* v, lattixio_type vt)
    {
        lattixio_handle h = nullptr;
        ASSERT_EQ(lattixio_open(&h, lattixio_rwmode_write, "%s", file.c_str()),
                  lattixio_status_success);
        EXPECT_EQ(lattixio_write_sparse_csx(h, lattixio_direction_row, 2, 2, 2, pt, p, ct, c, vt, v,
                                            lattixio_index_base_zero, nullptr),
                  lattixio_status_success);
        EXPECT_EQ(lattixio_close(h), lattixio_status_success);
    };

    write(ptr, lattixio_type_int64, col, lattixio_type_int32, val, lattixio_type_float32);
    auto A = target().host_csr();
    ASSERT_TRUE(A->ReadFileLXIO(file));
    const Csr<double> r = csr_of(*A);
    EXPECT_EQ(r.row_offset, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(r.col, (std::vector<int32_t>{1, 0}));
    // The values have exact forms in float and in double, so equality holds without a tolerance.
    // The same is true of the complex values below.
    EXPECT_EQ(r.val, (std::vector<double>{0.25, -3.5}));

    // A 64-bit column index beyond int is refused, not cut to its low bits.
    const int64_t wide_col[] = {int64_t(1) << 32, 0};
    write(ptr, lattixio_type_int64, wide_col, lattixio_type_int64, val, lattixio_type_float32);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(A->ReadFileLXIO(file));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ReadFileLXIO: invalid matrix data\n");
    // The matrix still holds the columns {1, 0} of the first read: a refused file leaves alone
    // what an earlier successful read put there.
    EXPECT_EQ(csr_of(*A).col, r.col);

    // Complex values into a complex matrix: each part converted.
    const std::complex<double> z[] = {{1, 2}, {-3, 0.5}};
    const int32_t ptr32[] = {0, 1, 2};
    write(ptr32, lattixio_type_int32, col, lattixio_type_int32, z, lattixio_type_complex64);
    HostMatrixCSR<std::complex<float>> C(descriptor());
    ASSERT_TRUE(C.ReadFileLXIO(file));
    EXPECT_EQ(csr_of(C).val, (std::vector<std::complex<float>>{{1, 2}, {-3, 0.5}}));
    std::remove(file.c_str());
}

// A '%' in a file name is a character like any other, for every format.
TEST(matrix_files, percent_signs_in_file_names_are_literal)
{
    const std::string dir = testing::TempDir();
    const Csr<double> ref = small();
    // The loop variable is a std::string, so the comparisons with "CSR" and "LXIO" below compare
    // characters and not pointers.
    for(const std::string format : {"CSR", "LXIO"})
    {
        SCOPED_TRACE(format);
        // If a writer or reader used the name as a printf format, these sequences would take
        // arguments that are not there, and %n would even write through one of them. The path must
        // therefore always be an argument to "%s", as in the calls of lattixio_open() here.
        const std::string file = dir + "velquin_%s%n%d_" + format;
        auto A = ref.host_csr();
        ASSERT_TRUE(format == "CSR" ? A->WriteFileCSR(file) : A->WriteFileLXIO(file));
        // Checks that the file exists under the literal name. Without it, a writer and a reader
        // that both altered the name in the same way would still agree with each other.
        EXPECT_TRUE(std::ifstream(file).good());
        auto B = target().host_csr();
        ASSERT_TRUE(format == "CSR" ? B->ReadFileCSR(file) : B->ReadFileLXIO(file));
        EXPECT_EQ(csr_of(*B).val, ref.val);
        if(format == "LXIO")
        {
            // The object carries the file name as its name, unformatted.
            lattixio_handle h = nullptr;
            ASSERT_EQ(lattixio_open(&h, lattixio_rwmode_read, "%s", file.c_str()),
                      lattixio_status_success);
            lattixio_string name = {};
            EXPECT_EQ(lattixio_read_name(h, name), lattixio_status_success);
            EXPECT_EQ(std::string(name), file);
            EXPECT_EQ(lattixio_close(h), lattixio_status_success);
        }
        std::remove(file.c_str());
    }

    const std::string mtx = dir + "velquin_%s%n.mtx";
    const int row[] = {0};
    const int col[] = {0};
    const double val[] = {2.0};
    ASSERT_TRUE(write_matrix_mtx(1, 1, 1, row, col, val, mtx.c_str()));
    EXPECT_TRUE(read_mtx<double>(mtx).ok);
    std::remove(mtx.c_str());
}

// A container written with index base one reads back; one without entries
// reads back with null index and value arrays.
TEST(matrix_files, lattixio_container_round_trips)
{
    const std::string file = temp_file("lxio");
    // Four offsets for three rows, all 0 as there are no entries. This array is always written,
    // while the index and value arrays may be null.
    const int32_t ptr[] = {0, 0, 0, 0};
    lattixio_handle h = nullptr;
    ASSERT_EQ(lattixio_open(&h, lattixio_rwmode_write, "%s", file.c_str()),
              lattixio_status_success);
    EXPECT_EQ(lattixio_write_sparse_csx(h, lattixio_direction_row, 3, 4, 0, lattixio_type_int32,
                                        ptr, lattixio_type_int32, nullptr, lattixio_type_float64,
                                        nullptr, lattixio_index_base_one, "first"),
              lattixio_status_success);
    const double dense[] = {1, 2, 3, 4, 5, 6};
    // A second object in the same file, after the empty one, so the read below also shows that
    // each object is left exactly at its end. Its name is given as a format with an argument, and
    // "second 2" is expected back.
    EXPECT_EQ(lattixio_write_dense_matrix(h, lattixio_order_row, 2, 3, lattixio_type_float64, dense,
                                          3, "second %d", 2),
              lattixio_status_success);
    EXPECT_EQ(lattixio_close(h), lattixio_status_success);

    ASSERT_EQ(lattixio_open(&h, lattixio_rwmode_read, "%s", file.c_str()), lattixio_status_success);
    lattixio_format format;
    // Looks at the kind of the next object without consuming it: the read that follows still gets
    // the whole object. The same goes for lattixio_read_name() further down.
    ASSERT_EQ(lattixio_read_format(h, &format), lattixio_status_success);
    EXPECT_EQ(format, lattixio_format_sparse_csx);
    lattixio_direction dir;
    uint64_t m = 0, n = 0, nnz = 0;
    lattixio_type pt, it, vt;
    lattixio_index_base base;
    void* p = nullptr;
    void* i = nullptr;
    void* v = nullptr;
    ASSERT_EQ(lattixio_read_sparse_csx(h, &dir, &m, &n, &nnz, &pt, &p, &it, &i, &vt, &v, &base),
              lattixio_status_success);
    EXPECT_EQ(m, 3u);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(nnz, 0u);
    EXPECT_EQ(base, lattixio_index_base_one);
    EXPECT_EQ(std::memcmp(p, ptr, sizeof(ptr)), 0);
    // Arrays from the C interface are released with std::free(), unlike those of the velquin
    // readers, which go to free_host(). Freeing the null index and value pointers does nothing.
    std::free(p);
    std::free(i);
    std::free(v);

    ASSERT_EQ(lattixio_read_format(h, &format), lattixio_status_success);
    EXPECT_EQ(format, lattixio_format_dense_matrix);
    lattixio_string name = {};
    ASSERT_EQ(lattixio_read_name(h, name), lattixio_status_success);
    EXPECT_STREQ(name, "second 2");
    lattixio_order order;
    void* d = nullptr;
    ASSERT_EQ(lattixio_read_dense_matrix(h, &order, &m, &n, &vt, &d), lattixio_status_success);
    EXPECT_EQ(std::memcmp(d, dense, sizeof(dense)), 0);
    std::free(d);

    // At the end of the file the look-ahead fails.
    testing::internal::CaptureStderr();
    EXPECT_EQ(lattixio_read_format(h, &format), lattixio_status_invalid_file_operation);
    testing::internal::GetCapturedStderr();
    // The failed look-ahead does not spoil the handle: it must still close with success.
    EXPECT_EQ(lattixio_close(h), lattixio_status_success);
    std::remove(file.c_str());
}

// Containers read through a pipe, which cannot be seeked, as they do from
// disk; counts that the input does not hold are refused, not allocated.
TEST(matrix_files, lattixio_reads_from_a_pipe)
{
    const std::string file = temp_file("lxio");
    const std::string pipe = temp_file("pipe.lxio");
    const Tridiagonal<double> ref(5000);
    ASSERT_TRUE(ref.host_csr()->WriteFileLXIO(file));
    // Kept in memory, since the damaged cases further down are cut and patched from these bytes
    // after the file has been overwritten by the other formats.
    const Bytes csr = read_bytes(file);
    {
        // The inner block ends the life of this pipe before the next one is made under the same
        // name.
        fifo_file fifo(pipe, csr);
        ASSERT_TRUE(fifo.made()) << pipe;
        auto A = target().host_csr();
        ASSERT_TRUE(A->ReadFileLXIO(pipe));
        const Csr<double> r = csr_of(*A);
        EXPECT_EQ(r.row_offset, ref.row_offset);
        EXPECT_EQ(r.col, ref.col);
        EXPECT_EQ(r.val, ref.val);
    }

    const int row[] = {0, 2};
    const int col[] = {1, 0};
    const double val[] = {1.5, -2.5};
    ASSERT_TRUE(
        write_matrix_coo_lattixio(int64_t(3), int64_t(3), int64_t(2), row, col, val, file.c_str()));
    // Like the CSR bytes, kept for the last part of the test, which patches the entry count in
    // them.
    const Bytes coo = read_bytes(file);
    {
        fifo_file fifo(pipe, coo);
        ASSERT_TRUE(fifo.made()) << pipe;
        int64_t nrow = 0, ncol = 0, nnz = 0;
        int* r = nullptr;
        int* c = nullptr;
        double* v = nullptr;
        ASSERT_TRUE(read_matrix_coo_lattixio(nrow, ncol, nnz, &r, &c, &v, pipe.c_str()));
        // Fatal, because the vectors below read two elements through the raw pointers and must not
        // do so if fewer were returned.
        ASSERT_EQ(nnz, 2);
        EXPECT_EQ(std::vector<int>(r, r + 2), std::vector<int>(row, row + 2));
        EXPECT_EQ(std::vector<int>(c, c + 2), std::vector<int>(col, col + 2));
        EXPECT_EQ(std::vector<double>(v, v + 2), std::vector<double>(val, val + 2));
        free_host(&r);
        free_host(&c);
        free_host(&v);
    }

    const double dense[] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(write_matrix_dense_lattixio(int64_t(2), int64_t(3), dense, file.c_str()));
    {
        fifo_file fifo(pipe, read_bytes(file));
        ASSERT_TRUE(fifo.made()) << pipe;
        int64_t nrow = 0, ncol = 0;
        double* v = nullptr;
        ASSERT_TRUE(read_matrix_dense_lattixio(nrow, ncol, &v, pipe.c_str()));
        EXPECT_EQ(std::vector<double>(v, v + 6), std::vector<double>(dense, dense + 6));
        free_host(&v);
    }

    // The object's fields follow the 16-byte header, the 512-byte name and
    // the format code: nnz is the fourth field of CSR, the third of COO.
    const size_t fields = 16 + 512 + 8;
    const std::string read = "ReadFileLXIO: lattixiox_read_sparse_csx failed";
    expect_refused(
        {
            {"empty input", {}, "ReadFileLXIO: cannot open file " + pipe},
            {"header only", cut(csr, 16),
             "ReadFileLXIO: lattixiox_read_metadata_sparse_csx failed"},
            {"entries beyond the input", patched(csr, fields + 24, uint64_t(2147483647)), read},
            {"rows beyond the input", patched(csr, fields + 8, uint64_t(2147483646)), read},
            {"truncated values", cut(csr, csr.size() - 4), read},
        },
        pipe, [&](HostMatrixCSR<double>& A) { return A.ReadFileLXIO(pipe); }, true);
    {
        // 2^40 entries would need 4 TiB for each array of int indices. The reader must find the
        // end of the input before it asks for anything like that.
        fifo_file fifo(pipe, patched(coo, fields + 16, uint64_t(1) << 40));
        ASSERT_TRUE(fifo.made()) << pipe;
        int64_t nrow = 0, ncol = 0, nnz = 0;
        int* r = nullptr;
        int* c = nullptr;
        double* v = nullptr;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(read_matrix_coo_lattixio(nrow, ncol, nnz, &r, &c, &v, pipe.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "ReadFileLXIO: lattixiox_read_sparse_coo failed\n");
        // The pointers started as null and must still be, so the caller has nothing to free after
        // a refusal. That is why this block ends without free_host().
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(c, nullptr);
        EXPECT_EQ(v, nullptr);
    }
    std::remove(file.c_str());
}

// A write that the disk refuses shows only in the stream state or at the
// close: every writer must report it instead of success.
TEST(matrix_files, writers_report_a_full_disk)
{
    // The device opens normally and refuses each write for lack of space. Opening it is thus
    // enough to find out whether it exists, and says nothing about the writes.
    if(!std::ofstream("/dev/full").good())
    {
        GTEST_SKIP() << "no /dev/full on this machine";
    }
    const char* full = "/dev/full";
    const Csr<double> ref = small();
    auto A = ref.host_csr();
    // The writes are wrapped in functions so that they run later, inside the capture, next to the
    // line each is expected to print.
    const std::vector<std::pair<std::string, std::function<bool()>>> writers = {
        {"WriteFileMTX: filename=/dev/full; could not write to file",
         [&] {
             // One entry is enough. The column array doubles as row indices, so the entry is 1.5
             // at (0, 0).
             return write_matrix_mtx(3, 3, 1, ref.col.data(), ref.col.data(), ref.val.data(), full);
         }},
        {"WriteFileCSR: filename=/dev/full; could not write to file",
         [&] { return A->WriteFileCSR(full); }},
        {"write_matrix_csr_lattixio: cannot close file /dev/full",
         [&] { return A->WriteFileLXIO(full); }},
    };
    for(const auto& w : writers)
    {
        SCOPED_TRACE(w.first);
        testing::internal::CaptureStdout();
        // Anything printed to stderr is dropped, while stdout must hold exactly the one expected
        // line.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(w.second());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), w.first + "\n");
    }
}
