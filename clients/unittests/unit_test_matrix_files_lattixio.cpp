// The lattixio adapters of every storage layout on plain arrays, and the
// container's C interface: round trips, damaged objects and refused calls.
#include "unit_test_common.hpp"
#include "unit_test_files.hpp"

#include "base/host/host_io.hpp"
#include "utils/allocate_free.hpp"
#include "utils/lattixio.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

// ---------------------------------------------------------------------------
// The lattixio adapters of the other storage layouts, on plain arrays

namespace
{
// One container object built field by field, so that a damaged variant is
// the valid object with one field or one array changed.
struct lxio_record
{
    // Bytes per element, not the size of the whole record: a record of two int values carries 4
    // here and 2 in count.
    uint64_t size;
    uint64_t count;
    // Raw element bytes, held apart from size and count so that a test can make the prefix
    // disagree with the payload.
    Bytes data;
};

// Describes a container as plain numbers and byte arrays. Everything after the format word is a
// run of 64-bit fields followed by length-prefixed records, so one type covers the sparse layouts.
// The meaning of a field index depends on the format; each test lists its order next to its valid
// object.
struct lxio_object
{
    uint64_t format;
    // Written in vector order as 8-byte words. Enumerations such as type codes and index bases
    // take a full word too, which is why a test can store a value the enumeration does not have.
    std::vector<uint64_t> fields;
    std::vector<lxio_record> records;
};

// Derives the prefix from the element type and the vector length, so an undamaged record is
// consistent by construction. T has to match the type code in the object's fields:
// std::vector<int> goes with i32, std::vector<double> with f64.
template <typename T> lxio_record record_of(const std::vector<T>& v)
{
    Bytes data(v.size() * sizeof(T));
    // An empty vector may return a null data(), which must not be passed to memcpy even for zero
    // bytes.
    if(!data.empty())
    {
        std::memcpy(data.data(), v.data(), data.size());
    }
    return {sizeof(T), v.size(), data};
}

// Serialises an object independently of the library's writer, so a comparison with a written file
// checks the layout itself and not just that writer and reader agree. A COO object with its seven
// fields puts its first record at byte 16 + 512 + 8 + 7 * 8 = 592.
Bytes container(const lxio_object& o, const std::string& name)
{
    // Zero fill matters: the magic takes 10 of the 16 header bytes and the name seldom fills its
    // 512, and the leftover bytes are part of the byte-for-byte comparisons.
    Bytes b(16 + 512, '\0');
    std::memcpy(b.data(), "LATTIXIO.1", 10);
    // The copy has no bound of its own, so the name must not be longer than 512 bytes.
    std::memcpy(b.data() + 16, name.data(), name.size());
    // Appends the word in the host's own byte order.
    auto put = [&](uint64_t v)
    {
        const char* p = reinterpret_cast<const char*>(&v);
        b.insert(b.end(), p, p + 8);
    };
    put(o.format);
    for(uint64_t f : o.fields)
    {
        put(f);
    }
    for(const lxio_record& r : o.records)
    {
        // Size comes before count, and both come straight from the record. They are not recomputed
        // from the data, otherwise a deliberately wrong count would be repaired here.
        put(r.size);
        put(r.count);
        b.insert(b.end(), r.data.begin(), r.data.end());
    }
    return b;
}

// Takes the object by value and returns the changed copy, so the valid object stays intact for the
// next case and calls can be nested to change several fields. The index counts from the first word
// after the format word.
lxio_object with_field(lxio_object o, size_t i, uint64_t v)
{
    o.fields[i] = v;
    return o;
}

// Replaces prefix and payload together. A vector of the same length gives a well-formed record
// with bad contents; a shorter one gives a record that contradicts the counts in the fields.
template <typename T> lxio_object with_record(lxio_object o, size_t i, const std::vector<T>& v)
{
    o.records[i] = record_of(v);
    return o;
}

// Changes the count in the prefix while the payload keeps its length, so the record no longer
// describes the bytes that follow it.
lxio_object with_count(lxio_object o, size_t i, uint64_t count)
{
    o.records[i].count = count;
    return o;
}

// One refused file. The message tells which stage has to refuse it: the metadata reader, a limit
// on the host types, the data reader, or the check of the contents.
struct adapter_case
{
    const char* what;
    lxio_object object;
    // First line of the expected standard output, without its newline.
    std::string message;
};

// Every case: false, the reader's line, and no host array handed over.
void expect_adapter_refuses(const std::vector<adapter_case>& cases, const std::string& file,
                            const std::function<bool(bool& all_null)>& read)
{
    // The callback has to read the same file path with host pointers that start as null, and set
    // all_null from what they hold after the call.
    for(const adapter_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The object is rewritten for each case under the file's own name, as the writer does, so
        // the damage is the one difference from a valid file.
        write_bytes(file, container(c.object, file));
        // Starts as false, so a callback that forgets to report fails the test.
        bool all_null = false;
        testing::internal::CaptureStdout();
        const bool ok = read(all_null);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok);
        // Only the first line is compared; further output after it is tolerated. Without a
        // newline, find returns npos and substr yields the whole output.
        EXPECT_EQ(out.substr(0, out.find('\n')), c.message);
        EXPECT_TRUE(all_null);
    }
    // Removes the test's file as well, so callers have nothing left to clean up after this call.
    std::remove(file.c_str());
}

// Type codes widened to uint64_t, the form in which the field lists hold them.
constexpr uint64_t i32 = lattixio_type_int32;
constexpr uint64_t f64 = lattixio_type_float64;
constexpr uint64_t c64 = lattixio_type_complex64;
// 2^31 = 2147483648, the first value that a 32-bit int cannot hold. It is the number quoted in the
// limit messages below.
constexpr uint64_t big = uint64_t(1) << 31;
// Expected where the container parses correctly but the indices or offsets in it do not form a
// valid matrix.
const std::string invalid_data = "ReadFileLXIO: invalid matrix data";
} // namespace

TEST(matrix_files, lattixio_coo_adapter)
{
    const std::string file = temp_file("lxio");
    // The two entries are (0, 1) = 1.5 and (2, 0) = 2.5. Row 1 stays empty, so the row indices
    // skip a value.
    const std::vector<int> row = {0, 2};
    const std::vector<int> col = {1, 0};
    const std::vector<double> val = {1.5, 2.5};
    // m, n, nnz, row type, col type, val type, base
    const lxio_object good{lattixio_format_sparse_coo,
                           {3, 3, 2, i32, i32, f64, 0},
                           {record_of(row), record_of(col), record_of(val)}};

    // The writer stores exactly this object, named after the file.
    ASSERT_TRUE(write_matrix_coo_lattixio(int64_t(3), int64_t(3), int64_t(2), row.data(),
                                          col.data(), val.data(), file.c_str()));
    // Compares the complete file, including header padding and name field, with the hand-built
    // one. This also proves that the object from which the damaged cases start is valid.
    EXPECT_EQ(read_bytes(file), container(good, file));

    // Dimensions come back as int64_t while the index arrays are int, so the reader has to narrow
    // the file's 64-bit sizes; the case with ncol = 2^31 below covers the limit.
    int64_t nrow = 0, ncol = 0, nnz = 0;
    int* r = nullptr;
    int* c = nullptr;
    double* v = nullptr;
    ASSERT_TRUE(read_matrix_coo_lattixio(nrow, ncol, nnz, &r, &c, &v, file.c_str()));
    EXPECT_EQ(std::vector<int>(r, r + nnz), row);
    EXPECT_EQ(std::vector<int>(c, c + nnz), col);
    EXPECT_EQ(std::vector<double>(v, v + nnz), val);
    // The arrays belong to the caller after a successful read and are released through free_host,
    // which takes the address of the pointer.
    free_host(&r);
    free_host(&c);
    free_host(&v);

    // Index cases sit right at the edge: row 3 in a matrix of 3 rows, column -1. The size cases
    // leave the records alone and change what the metadata claims: 1000 entries where two are
    // stored, or 2^61 - 1 entries, whose 4-byte indices alone would take 2^63 - 4 bytes, just
    // under the int64 maximum. Size arithmetic in the reader must survive that and still report a
    // failed read.
    expect_adapter_refuses(
        {
            {"row index equal to nrow", with_record(good, 0, std::vector<int>{0, 3}), invalid_data},
            {"negative column", with_record(good, 1, std::vector<int>{-1, 0}), invalid_data},
            {"entries beyond the file", with_field(good, 2, 1000),
             "ReadFileLXIO: lattixiox_read_sparse_coo failed"},
            {"entries whose bytes reach the int64 limit",
             with_field(good, 2, (uint64_t(1) << 61) - 1),
             "ReadFileLXIO: lattixiox_read_sparse_coo failed"},
            {"record count differs", with_count(good, 2, 1),
             "ReadFileLXIO: lattixiox_read_sparse_coo failed"},
            {"type code int8", with_field(good, 3, 6),
             "ReadFileLXIO: lattixiox_read_metadata_sparse_coo failed"},
            {"ncol beyond int", with_field(good, 1, big),
             "ReadFileLXIO: ncol exceeds PointerType limit, ncol = 2147483648"},
            {"complex values", with_field(good, 5, c64),
             "ReadFileLXIO: the stored element types cannot be converted"},
            {"index base one", with_field(good, 6, 1),
             "ReadFileLXIO: lattixiox_read_metadata_sparse_coo failed"},
        },
        file,
        [&](bool& all_null)
        {
            // Fresh null pointers for each case, so a non-null value afterwards can only come from
            // this call. The dimensions are shared with the test body, and their values after a
            // refusal are not checked.
            int* r2 = nullptr;
            int* c2 = nullptr;
            double* v2 = nullptr;
            const bool ok = read_matrix_coo_lattixio(nrow, ncol, nnz, &r2, &c2, &v2, file.c_str());
            all_null = r2 == nullptr && c2 == nullptr && v2 == nullptr;
            return ok;
        });
}

TEST(matrix_files, lattixio_mcsr_adapter)
{
    // Slots 0 and 1 hold the diagonal of the 2 x 2 matrix, so offsets into the shared arrays start
    // at nrow = 2. Row 0 owns slots 2 to 2, and row 1 has the empty range from 3 to 3.
    const std::string file = temp_file("lxio");
    // Diagonal values first, then the off-diagonal entry (0, 1).
    const std::vector<int> ptr = {2, 3, 3};
    // The first two columns belong to the diagonal slots and are stored as 0; the real column
    // index is the 1 in slot 2.
    const std::vector<int> col = {0, 0, 1};
    const std::vector<double> val = {4, 5, -1};
    // dir, m, n, nnz, ptr type, ind type, val type, base
    const lxio_object good{lattixio_format_sparse_mcsx,
                           {0, 2, 2, 3, i32, i32, f64, 0},
                           {record_of(ptr), record_of(col), record_of(val)}};

    ASSERT_TRUE(write_matrix_mcsr_lattixio(int64_t(2), int64_t(2), int64_t(3), ptr.data(),
                                           col.data(), val.data(), file.c_str()));
    EXPECT_EQ(read_bytes(file), container(good, file));

    int64_t nrow = 0, ncol = 0, nnz = 0;
    int* p = nullptr;
    int* c = nullptr;
    double* v = nullptr;
    ASSERT_TRUE(read_matrix_mcsr_lattixio(nrow, ncol, nnz, &p, &c, &v, file.c_str()));
    // There is one offset more than there are rows; the last one is the end of the last row and
    // equals nnz, here 3.
    EXPECT_EQ(std::vector<int>(p, p + nrow + 1), ptr);
    EXPECT_EQ(std::vector<double>(v, v + nnz), val);
    free_host(&p);
    free_host(&c);
    free_host(&v);

    // Shared by the cases that the metadata reader refuses, before any array is looked at.
    const std::string meta = "ReadFileLXIO: lattixiox_read_metadata_sparse_mcsx failed";
    // Each bad offset array breaks one rule and keeps the others. {0, 3, 3} is monotone and ends
    // at nnz but starts at 0, and {2, 1, 3} has the right first and last offsets but falls in
    // between. The non-square case keeps the valid offsets and changes only n from 2 to 3, so the
    // shape alone causes the refusal.
    expect_adapter_refuses(
        {
            {"first offset not nrow", with_record(good, 0, std::vector<int>{0, 3, 3}),
             invalid_data},
            {"offsets not monotone", with_record(good, 0, std::vector<int>{2, 1, 3}), invalid_data},
            {"off-diagonal column out of range", with_record(good, 1, std::vector<int>{0, 0, 2}),
             invalid_data},
            {"not square", with_record(with_field(good, 2, 3), 0, std::vector<int>{2, 3, 3}),
             invalid_data},
            {"stored by columns", with_field(good, 0, 1),
             "ReadFileLXIO: the matrix is stored with a CSC format."},
            {"a csx object",
             [&]
             {
                 // The with_ helpers do not reach the format word, so a lambda called on the spot
                 // changes it on a copy. Fields and records stay those of the MCSR object.
                 lxio_object o = good;
                 o.format = 2;
                 return o;
             }(),
             meta},
            {"index base 2", with_field(good, 7, 2), meta},
            {"index base one", with_field(good, 7, 1), meta},
        },
        file,
        [&](bool& all_null)
        {
            int* p2 = nullptr;
            int* c2 = nullptr;
            double* v2 = nullptr;
            const bool ok = read_matrix_mcsr_lattixio(nrow, ncol, nnz, &p2, &c2, &v2, file.c_str());
            all_null = p2 == nullptr && c2 == nullptr && v2 == nullptr;
            return ok;
        });
}

TEST(matrix_files, lattixio_bcsr_adapter)
{
    const std::string file = temp_file("lxio");
    // One 2 x 2 block in block column 1 of a 1 x 2 block matrix.
    const std::vector<int> ptr = {0, 1};
    const std::vector<int> col = {1};
    // Holds nnzb * dim * dim = 1 * 2 * 2 = 4 values, so the value record is longer than the column
    // record.
    const std::vector<double> val = {1, 2, 3, 4};
    // dir, dirb, mb, nb, nnzb, row block dim, col block dim, 3 types, base
    const lxio_object good{lattixio_format_sparse_gebsx,
                           {0, 0, 1, 2, 1, 2, 2, i32, i32, f64, 0},
                           {record_of(ptr), record_of(col), record_of(val)}};

    ASSERT_TRUE(write_matrix_bcsr_lattixio(int64_t(1), int64_t(2), int64_t(1), int64_t(2),
                                           ptr.data(), col.data(), val.data(), file.c_str()));
    EXPECT_EQ(read_bytes(file), container(good, file));

    // The dimensions count blocks: mb = 1 and nb = 2 with dim = 2 describe a 2 x 4 scalar matrix.
    // The file has separate row and column block dimensions, which the adapter returns as the
    // single value dim.
    int64_t mb = 0, nb = 0, nnzb = 0, dim = 0;
    int* p = nullptr;
    int* c = nullptr;
    double* v = nullptr;
    ASSERT_TRUE(read_matrix_bcsr_lattixio(mb, nb, nnzb, dim, &p, &c, &v, file.c_str()));
    EXPECT_EQ(dim, 2);
    EXPECT_EQ(std::vector<double>(v, v + 4), val);
    free_host(&p);
    free_host(&c);
    free_host(&v);

    // Both block dimensions are raised together where the size is meant to fail, because unequal
    // ones would be refused as not square first. In the int64 case each factor is 2^31 - 1 and
    // fits an int, but the product of the three is close to 2^93. The short value record holds 3
    // doubles where the fields call for 4.
    expect_adapter_refuses(
        {
            {"block direction by columns", with_field(good, 1, 1),
             "ReadFileLXIO: the matrix is stored with a GEBSC format."},
            {"blocks not square", with_field(good, 6, 3),
             "ReadFileLXIO: the matrix BSR blocks are not squared."},
            {"block dimension beyond int", with_field(with_field(good, 5, big), 6, big),
             "ReadFileLXIO: row_block_dim from file exceeds int limit, row_block_dim = 2147483648"},
            {"value count beyond int64",
             with_field(with_field(with_field(good, 5, big - 1), 6, big - 1), 4, big - 1),
             "ReadFileLXIO: nnzb * block_dim * block_dim exceeds int64_t limit"},
            {"block column out of range", with_record(good, 1, std::vector<int>{2}), invalid_data},
            {"value record too short", with_record(good, 2, std::vector<double>{1, 2, 3}),
             "ReadFileLXIO: lattixiox_read_sparse_gebsx failed"},
            {"index base one", with_field(good, 10, 1),
             "ReadFileLXIO: lattixiox_read_metadata_sparse_gebsx failed"},
        },
        file,
        [&](bool& all_null)
        {
            int* p2 = nullptr;
            int* c2 = nullptr;
            double* v2 = nullptr;
            const bool ok =
                read_matrix_bcsr_lattixio(mb, nb, nnzb, dim, &p2, &c2, &v2, file.c_str());
            all_null = p2 == nullptr && c2 == nullptr && v2 == nullptr;
            return ok;
        });
}

TEST(matrix_files, lattixio_ell_and_hyb_adapters)
{
    const std::string file = temp_file("lxio");
    // ELL, 2 x 3, width 2, slot-major: row 1 has one entry and a padding slot.
    const std::vector<int> col = {0, 1, 2, -1};
    const std::vector<double> val = {1, 2, 3, 0};
    const lxio_object ell{
        lattixio_format_sparse_ell, {2, 3, 2, i32, f64, 0}, {record_of(col), record_of(val)}};
    ASSERT_TRUE(write_matrix_ell_lattixio(int64_t(2), int64_t(3), int64_t(2), col.data(),
                                          val.data(), file.c_str()));
    EXPECT_EQ(read_bytes(file), container(ell, file));

    int64_t nrow = 0, ncol = 0, nnz = 0, width = 0;
    int* c = nullptr;
    double* v = nullptr;
    ASSERT_TRUE(read_matrix_ell_lattixio(nrow, ncol, nnz, width, &c, &v, file.c_str()));
    // Padding slots count: nnz is rows times width, 2 * 2 = 4, although three entries are real.
    EXPECT_EQ(nnz, 4);
    EXPECT_EQ(std::vector<int>(c, c + nnz), col);
    free_host(&c);
    free_host(&v);

    // -1 is the one negative column accepted, so -2 tests the lower edge and 3 the upper edge for
    // ncol = 3. A width of 2^31 also disagrees with the stored records, yet the limit message is
    // expected, so the limit has to be tested before the arrays are read.
    expect_adapter_refuses(
        {
            {"column below the padding", with_record(ell, 0, std::vector<int>{0, 1, 2, -2}),
             invalid_data},
            {"column equal to ncol", with_record(ell, 0, std::vector<int>{0, 3, 2, -1}),
             invalid_data},
            {"width beyond int", with_field(ell, 2, big),
             "ReadFileLXIO: width exceeds IndexType limit, width = 2147483648"},
            {"rows beyond the file", with_field(ell, 0, 1000000),
             "ReadFileLXIO: lattixiox_read_sparse_ell failed"},
            {"index base one", with_field(ell, 5, 1),
             "ReadFileLXIO: lattixiox_read_metadata_sparse_ell failed"},
        },
        file,
        [&](bool& all_null)
        {
            int* c2 = nullptr;
            double* v2 = nullptr;
            const bool ok =
                read_matrix_ell_lattixio(nrow, ncol, nnz, width, &c2, &v2, file.c_str());
            all_null = c2 == nullptr && v2 == nullptr;
            return ok;
        });

    // HYB, 2 x 2: ELL width 1 plus one COO entry (1, 0).
    const std::vector<int> coo_row = {1};
    const std::vector<int> coo_col = {0};
    const std::vector<double> coo_val = {9};
    const std::vector<int> ell_col = {0, 1};
    const std::vector<double> ell_val = {1, 2};
    // m, n, coo_nnz, 3 types, coo base, ell width, 2 types, ell base
    const lxio_object hyb{lattixio_format_sparse_hyb,
                          {2, 2, 1, i32, i32, f64, 0, 1, i32, f64, 0},
                          {record_of(coo_row), record_of(coo_col), record_of(coo_val),
                           record_of(ell_col), record_of(ell_val)}};
    ASSERT_TRUE(write_matrix_hyb_lattixio(int64_t(2), int64_t(2), int64_t(1), coo_row.data(),
                                          coo_col.data(), coo_val.data(), int64_t(1),
                                          ell_col.data(), ell_val.data(), file.c_str()));
    EXPECT_EQ(read_bytes(file), container(hyb, file));

    int64_t coo_nnz = 0, ell_nnz = 0, ell_width = 0;
    int* cr = nullptr;
    int* cc = nullptr;
    double* cv = nullptr;
    int* ec = nullptr;
    double* ev = nullptr;
    ASSERT_TRUE(read_matrix_hyb_lattixio(nrow, ncol, nnz, coo_nnz, &cr, &cc, &cv, ell_nnz,
                                         ell_width, &ec, &ev, file.c_str()));
    // The total is the sum of both parts: one COO entry plus 2 rows * width 1 = 2 ELL slots.
    EXPECT_EQ(nnz, 3);
    EXPECT_EQ(ell_nnz, 2);
    EXPECT_EQ(std::vector<double>(ev, ev + 2), ell_val);
    // The three index arrays share the type int* and can be freed in a loop; the value arrays need
    // calls of their own.
    for(int** p : {&cr, &cc, &ec})
    {
        free_host(p);
    }
    free_host(&cv);
    free_host(&ev);

    // Records 0 to 2 belong to the COO part and 3 and 4 to the ELL part; in the fields, 2 is the
    // COO count, 6 the COO base, 7 the ELL width and 10 the ELL base. Damage in either part must
    // leave all five host pointers null, including those of the part that is intact.
    expect_adapter_refuses(
        {
            {"COO row out of range", with_record(hyb, 0, std::vector<int>{2}), invalid_data},
            {"ELL column out of range", with_record(hyb, 3, std::vector<int>{0, 2}), invalid_data},
            {"ELL width beyond int", with_field(hyb, 7, big),
             "ReadFileLXIO: ell_width exceeds IndexType limit, ell_width = 2147483648"},
            {"COO entries beyond the file", with_field(hyb, 2, 1000),
             "ReadFileLXIO: lattixiox_read_sparse_hyb failed"},
            {"ELL base 3", with_field(hyb, 10, 3),
             "ReadFileLXIO: lattixiox_read_metadata_sparse_hyb failed"},
            {"COO base one", with_field(hyb, 6, 1),
             "ReadFileLXIO: lattixiox_read_metadata_sparse_hyb failed"},
            {"ELL base one", with_field(hyb, 10, 1),
             "ReadFileLXIO: lattixiox_read_metadata_sparse_hyb failed"},
        },
        file,
        [&](bool& all_null)
        {
            int* r2 = nullptr;
            int* c2 = nullptr;
            double* v2 = nullptr;
            int* e2 = nullptr;
            double* w2 = nullptr;
            const bool ok = read_matrix_hyb_lattixio(nrow, ncol, nnz, coo_nnz, &r2, &c2, &v2,
                                                     ell_nnz, ell_width, &e2, &w2, file.c_str());
            all_null =
                r2 == nullptr && c2 == nullptr && v2 == nullptr && e2 == nullptr && w2 == nullptr;
            return ok;
        });
}

// DIA keeps nrow slots of each diagonal in the file; the host's unused tail
// (max(nrow, ncol) slots per diagonal) reads back as zeros.
TEST(matrix_files, lattixio_dia_adapter)
{
    const std::string file = temp_file("lxio");
    const std::vector<int> offset = {0, 2};
    // Ten slots for two diagonals of max(3, 5) = 5 each. The file's 3 * 2 = 6 values are the
    // leading six, so the four spare slots follow all of them and do not sit behind each diagonal.
    const std::vector<double> host = {1, 2, 3, 4, 5, 6, 0, 0, 0, 0};
    const std::vector<double> stored(host.begin(), host.begin() + 6);
    // m, n, ndiag, ind type, val type, base
    const lxio_object good{
        lattixio_format_sparse_dia, {3, 5, 2, i32, f64, 0}, {record_of(offset), record_of(stored)}};
    ASSERT_TRUE(write_matrix_dia_lattixio(int64_t(3), int64_t(5), int64_t(2), offset.data(),
                                          host.data(), file.c_str()));
    EXPECT_EQ(read_bytes(file), container(good, file));

    int64_t nrow = 0, ncol = 0, nnz = 0, ndiag = 0;
    int* o = nullptr;
    double* v = nullptr;
    ASSERT_TRUE(read_matrix_dia_lattixio(nrow, ncol, nnz, ndiag, &o, &v, file.c_str()));
    // Counts host slots, 5 * 2 = 10, not the six values in the file.
    EXPECT_EQ(nnz, 10);
    EXPECT_EQ(std::vector<double>(v, v + nnz), host);
    free_host(&o);
    free_host(&v);

    // More rows than columns: the file's layout would cut the host's slots.
    testing::internal::CaptureStdout();
    // The whole output is compared here, so the refusal has to print exactly one line. The host
    // array is large enough for this shape too, with 2 * max(5, 3) = 10 slots.
    EXPECT_FALSE(write_matrix_dia_lattixio(int64_t(5), int64_t(3), int64_t(2), offset.data(),
                                           host.data(), file.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "write_matrix_dia_lattixio: cannot write file " + file + "\n");

    // With 3 rows and 5 columns the diagonals run from -2 to 4, so -3 and 5 are the first offsets
    // outside. In the last case n = 2^30 and one diagonal ask for 2^30 host slots, 8 GiB of
    // doubles, for three stored values. The small file cannot bound that, because the padding is
    // not in it, so the reader needs a separate limit.
    expect_adapter_refuses(
        {
            {"offset below the matrix", with_record(good, 0, std::vector<int>{-3, 2}),
             invalid_data},
            {"offset right of the matrix", with_record(good, 0, std::vector<int>{0, 5}),
             invalid_data},
            {"more rows than columns", with_field(with_field(good, 0, 5), 1, 3),
             "ReadFileLXIO: DIA values of a matrix with more rows than columns are not stored in "
             "full"},
            {"ndiag beyond int", with_field(good, 2, big),
             "ReadFileLXIO: ndiag exceeds IndexType limit, ndiag = 2147483648"},
            {"values beyond the file", with_field(good, 2, 100000),
             "ReadFileLXIO: lattixiox_read_sparse_dia failed"},
            {"index base one", with_field(good, 5, 1),
             "ReadFileLXIO: lattixiox_read_metadata_sparse_dia failed"},
            // Three stored values claiming 2^30 zero-filled slots.
            {"padding far beyond the stored values",
             with_field(with_field(good, 1, int64_t(1) << 30), 2, 1),
             "ReadFileLXIO: the zero-filled host slots exceed the file's stored values by more "
             "than the reader allows"},
        },
        file,
        [&](bool& all_null)
        {
            int* o2 = nullptr;
            double* v2 = nullptr;
            const bool ok =
                read_matrix_dia_lattixio(nrow, ncol, nnz, ndiag, &o2, &v2, file.c_str());
            all_null = o2 == nullptr && v2 == nullptr;
            return ok;
        });
}

// Every shape of dense matrix goes through the file as it is: stored row by
// row, held column by column.
TEST(matrix_files, lattixio_dense_adapter)
{
    const std::string file = temp_file("lxio");
    // Wide, tall, square and empty. The 0 x 3 shape checks that a matrix without elements still
    // keeps its column count.
    for(const auto& shape : std::vector<std::pair<int, int>>{{2, 3}, {3, 2}, {2, 2}, {0, 3}})
    {
        const int m = shape.first;
        const int n = shape.second;
        SCOPED_TRACE(std::to_string(m) + " x " + std::to_string(n));
        std::vector<double> colmajor(m * n);
        std::vector<double> rowmajor(m * n);
        for(int i = 0; i < m; ++i)
        {
            for(int j = 0; j < n; ++j)
            {
                // The value encodes its position, so a swapped index shows up. For 2 x 3 the host
                // order is 0, 10, 1, 11, 2, 12 and the file order 0, 1, 2, 10, 11, 12.
                colmajor[i + j * m] = rowmajor[i * n + j] = 10 * i + j;
            }
        }
        ASSERT_TRUE(
            write_matrix_dense_lattixio(int64_t(m), int64_t(n), colmajor.data(), file.c_str()));
        Bytes stored(rowmajor.size() * sizeof(double));
        if(!stored.empty())
        {
            std::memcpy(stored.data(), rowmajor.data(), stored.size());
        }
        const Bytes written = read_bytes(file);
        // The metadata takes 552 bytes: 512 for the name, 8 for the format word and 4 * 8 for
        // order, m, n and type. This has to be an ASSERT, since the next line steps 568 bytes into
        // the buffer.
        ASSERT_EQ(written.size(), 16 + 552 + stored.size());
        EXPECT_EQ(Bytes(written.begin() + 568, written.end()), stored);

        int64_t nrow = 0, ncol = 0;
        double* v = nullptr;
        ASSERT_TRUE(read_matrix_dense_lattixio(nrow, ncol, &v, file.c_str()));
        EXPECT_EQ(nrow, m);
        EXPECT_EQ(ncol, n);
        // For the empty shape the range has length zero, so v is not dereferenced.
        EXPECT_EQ(std::vector<double>(v, v + m * n), colmajor);
        free_host(&v);
    }

    // order, m, n, type, then the elements
    Bytes elements(6 * sizeof(double), '\0');
    lxio_object good{lattixio_format_dense_matrix, {0, 2, 3, f64}, {}};
    // Appends the first keep bytes of the elements; 48 is the full 2 x 3 matrix, and 40 cuts off
    // the last double.
    auto bytes = [&](const lxio_object& o, size_t keep)
    {
        Bytes b = container(o, file);
        b.insert(b.end(), elements.begin(), elements.begin() + keep);
        return b;
    };
    const std::vector<std::pair<const char*, Bytes>> damaged_cases = {
        {"ReadFileLXIO: order from file is not row-major", bytes(with_field(good, 0, 1), 48)},
        {"ReadFileLXIO: nrow exceeds int limit, nrow = 2147483648",
         bytes(with_field(good, 1, big), 48)},
        {"ReadFileLXIO: lattixiox_read_metadata_dense_matrix failed",
         bytes(with_field(good, 3, 7), 48)},
        {"ReadFileLXIO: lattixiox_read_dense_matrix failed", bytes(good, 40)},
    };
    for(const auto& c : damaged_cases)
    {
        SCOPED_TRACE(c.first);
        write_bytes(file, c.second);
        int64_t nrow = 0, ncol = 0;
        double* v = nullptr;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(read_matrix_dense_lattixio(nrow, ncol, &v, file.c_str()));
        const std::string out = testing::internal::GetCapturedStdout();
        // Compares the complete output, so a second message would fail the test, unlike in
        // expect_adapter_refuses.
        EXPECT_EQ(out, std::string(c.first) + "\n");
        EXPECT_EQ(v, nullptr);
    }
    std::remove(file.c_str());
}

// The data readers of the C interface place what they read at the caller's
// leading dimension (matrix) or stride (vector) and leave the slots between
// as they were.
TEST(matrix_files, lattixio_dense_readers_keep_the_callers_spacing)
{
    const std::string file = temp_file("lxio");
    // 2 x 3 stored row by row, or, in column order, its columns one by one.
    const std::vector<double> stored = {1, 2, 3, 4, 5, 6};
    // The spacing applies to the reading side only. Expected lists the whole target buffer, gaps
    // included, and so also sets its size.
    struct spaced
    {
        lattixio_order order;
        uint64_t ld;
        std::vector<double> expected;
    };
    const std::vector<spaced> matrices = {
        {lattixio_order_row, 3, {1, 2, 3, 4, 5, 6}},
        {lattixio_order_row, 5, {1, 2, 3, 0, 0, 4, 5, 6, 0, 0}},
        {lattixio_order_column, 2, {1, 2, 3, 4, 5, 6}},
        {lattixio_order_column, 4, {1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0}},
    };
    for(const spaced& c : matrices)
    {
        SCOPED_TRACE(std::string(c.order == lattixio_order_row ? "rows" : "columns") + ", ld " +
                     std::to_string(c.ld));
        // The file is written from tightly packed data: the leading dimension is 3 columns for row
        // order and 2 rows for column order. Only the read then uses c.ld.
        const uint64_t len = c.order == lattixio_order_row ? 3 : 2;
        lattixio_handle h = nullptr;
        ASSERT_EQ(lattixio_open(&h, lattixio_rwmode_write, "%s", file.c_str()),
                  lattixio_status_success);
        ASSERT_EQ(lattixio_write_dense_matrix(h, c.order, 2, 3, lattixio_type_float64,
                                              stored.data(), len, "%s", "A"),
                  lattixio_status_success);
        ASSERT_EQ(lattixio_close(h), lattixio_status_success);

        ASSERT_EQ(lattixio_open(&h, lattixio_rwmode_read, "%s", file.c_str()),
                  lattixio_status_success);
        lattixio_order order;
        uint64_t m = 0, n = 0;
        lattixio_type type;
        // The data reader below receives no shape or type, only the target and its spacing. The
        // metadata is read first and moves the stream on to the elements.
        EXPECT_EQ(lattixiox_read_metadata_dense_matrix(h, &order, &m, &n, &type),
                  lattixio_status_success);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(m, 2u);
        EXPECT_EQ(n, 3u);
        // Zero does not occur among the stored values, so a gap that the reader overwrites becomes
        // visible. With row order and ld 5, slots 3, 4, 8 and 9 must stay 0.
        std::vector<double> data(c.expected.size(), 0.0);
        EXPECT_EQ(lattixiox_read_dense_matrix(h, data.data(), c.ld), lattixio_status_success);
        EXPECT_EQ(data, c.expected);
        EXPECT_EQ(lattixio_close(h), lattixio_status_success);
    }

    // The buffers end at the last element, (3 - 1) * stride + 1 slots: 5 for stride 2 and 7 for
    // stride 3. No gap follows the last value, so the reader must not write a full stride for it.
    const std::vector<std::pair<uint64_t, std::vector<double>>> vectors = {
        {1, {1, 2, 3}},
        {2, {1, 0, 2, 0, 3}},
        {3, {1, 0, 0, 2, 0, 0, 3}},
    };
    const std::vector<double> values = {1, 2, 3};
    for(const auto& c : vectors)
    {
        SCOPED_TRACE("stride " + std::to_string(c.first));
        lattixio_handle h = nullptr;
        ASSERT_EQ(lattixio_open(&h, lattixio_rwmode_write, "%s", file.c_str()),
                  lattixio_status_success);
        ASSERT_EQ(lattixio_write_dense_vector(h, lattixio_type_float64, 3, values.data(), 1, "%s",
                                              "v"),
                  lattixio_status_success);
        ASSERT_EQ(lattixio_close(h), lattixio_status_success);

        ASSERT_EQ(lattixio_open(&h, lattixio_rwmode_read, "%s", file.c_str()),
                  lattixio_status_success);
        std::vector<double> data(c.second.size(), 0.0);
        // Called straight after the open, without a separate metadata call as in the matrix loop
        // above.
        EXPECT_EQ(lattixiox_read_dense_vector(h, data.data(), c.first), lattixio_status_success);
        EXPECT_EQ(data, c.second);
        EXPECT_EQ(lattixio_close(h), lattixio_status_success);
    }
    std::remove(file.c_str());
}

// Counts that the file cannot hold are refused before anything is allocated
// (a fuzzer finding: a format word with high bits set and a huge count).
TEST(matrix_files, lattixio_allocating_readers_are_bounded_by_the_file)
{
    const std::string file = temp_file("lxio");
    // The objects have no records, so each file ends after its metadata while claiming 2^40
    // elements; doubles alone would need 8 TiB. The matrix reaches that through 2^20 * 2^20, where
    // neither dimension looks extreme. The vector's format word 2^41 has its low 32 bits all zero.
    const std::vector<std::pair<const char*, lxio_object>> cases = {
        {"dense vector", {uint64_t(1) << 41, {f64, uint64_t(1) << 40}, {}}},
        {"dense matrix",
         {lattixio_format_dense_matrix, {0, uint64_t(1) << 20, uint64_t(1) << 20, f64}, {}}},
        {"coo", {lattixio_format_sparse_coo, {2, 2, uint64_t(1) << 40, i32, i32, f64, 0}, {}}},
    };
    for(const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        write_bytes(file, container(c.second, file));
        lattixio_handle h = nullptr;
        ASSERT_EQ(lattixio_open(&h, lattixio_rwmode_read, "%s", file.c_str()),
                  lattixio_status_success);
        // Sized for COO, the reader with the most outputs; the dense readers use the leading
        // elements.
        uint64_t u[3] = {};
        lattixio_type t[3];
        lattixio_order o;
        lattixio_index_base b;
        // Null from the start, so the checks below also hold for the slots that a dense reader is
        // never given.
        void* a[3] = {};
        lattixio_status s = lattixio_status_success;
        testing::internal::CaptureStderr();
        // Chooses by the 64-bit format word from the test data; the vector, whose word is none of
        // the named formats used here, takes the last branch.
        if(c.second.format == lattixio_format_sparse_coo)
        {
            s = lattixio_read_sparse_coo(h, u, u + 1, u + 2, t, a, t + 1, a + 1, t + 2, a + 2, &b);
        }
        else if(c.second.format == lattixio_format_dense_matrix)
        {
            s = lattixio_read_dense_matrix(h, &o, u, u + 1, t, a);
        }
        else
        {
            s = lattixio_read_dense_vector(h, t, u, a);
        }
        // The captured text is dropped: the status and the null pointers are what is being tested.
        testing::internal::GetCapturedStderr();
        // An invalid size and not a memory error: the count has to be compared with the file
        // before an allocation is tried.
        EXPECT_EQ(s, lattixio_status_invalid_size);
        EXPECT_EQ(a[0], nullptr);
        EXPECT_EQ(a[1], nullptr);
        EXPECT_EQ(a[2], nullptr);
        EXPECT_EQ(lattixio_close(h), lattixio_status_success);
    }
    std::remove(file.c_str());
}

// The C interface's argument checks, handles left by failed opens, and the
// container's name limits.
TEST(matrix_files, lattixio_c_interface_checks)
{
    const std::string file = temp_file("lxio");
    const std::string missing = file + ".missing";
    // Makes sure that the file really is absent, so that the open below fails for that reason.
    std::remove(missing.c_str());
    // One capture spans the whole test and keeps the diagnostics of the expected failures out of
    // the log.
    testing::internal::CaptureStderr();

    uint64_t size = 0;
    EXPECT_EQ(lattixio_close(nullptr), lattixio_status_invalid_handle);
    // The code for int8 exists in the enumeration, but no size is given for it.
    EXPECT_EQ(lattixio_type_get_size(lattixio_type_int8, &size), lattixio_status_invalid_value);
    // Both arguments are bad here, and the expected status is the one for the type, not for the
    // null pointer.
    EXPECT_EQ(lattixio_type_get_size(static_cast<lattixio_type>(7), nullptr),
              lattixio_status_invalid_value);
    EXPECT_EQ(lattixio_type_get_size(lattixio_type_complex64, &size), lattixio_status_success);
    // A complex64 element is a pair of 64-bit doubles, hence 16 bytes.
    EXPECT_EQ(size, 16u);

    // A failed open leaves a handle without a stream, which close accepts.
    lattixio_handle h = nullptr;
    lattixio_format format;
    EXPECT_EQ(lattixio_open(&h, lattixio_rwmode_read, "%s", missing.c_str()),
              lattixio_status_invalid_file);
    // A failed open still hands over a handle, and the caller still has to close it.
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(lattixio_read_format(h, &format), lattixio_status_invalid_pointer);
    EXPECT_EQ(lattixio_close(h), lattixio_status_success);

    // A formatted name of 512 characters or more is refused before any handle
    // exists; long names below that open.
    lattixio_handle untouched = nullptr;
    // Uses a handle variable of its own, because h has already been written by earlier calls and
    // could not show that the output was left alone.
    EXPECT_EQ(lattixio_open(&untouched, lattixio_rwmode_write, "%s", std::string(512, 'x').c_str()),
              lattixio_status_invalid_value);
    EXPECT_EQ(untouched, nullptr);
    // Keeps the last path component at 200 characters, below the 255 that common file systems
    // allow, so that only the container's own limit is in play.
    const std::string long_name = testing::TempDir() + std::string(200, 'y');
    EXPECT_EQ(lattixio_open(&h, lattixio_rwmode_write, "%s", long_name.c_str()),
              lattixio_status_success);
    EXPECT_EQ(lattixio_close(h), lattixio_status_success);
    std::remove(long_name.c_str());

    // A file opened for writing and closed holds the 16-byte header only.
    ASSERT_EQ(lattixio_open(&h, lattixio_rwmode_write, "%s", file.c_str()),
              lattixio_status_success);
    // One offset is what a matrix with zero rows needs, so this array is valid and the next call
    // fails on the type code alone.
    const int32_t ptr[] = {0};
    const double d[] = {1, 2, 3, 4, 5, 6};
    const lattixio_type bad = static_cast<lattixio_type>(6);
    // Zero rows do not excuse a null offset array, since the array has rows + 1 entries.
    EXPECT_EQ(lattixio_write_sparse_csx(h, lattixio_direction_row, 0, 0, 0, lattixio_type_int32,
                                        nullptr, lattixio_type_int32, nullptr,
                                        lattixio_type_float64, nullptr, lattixio_index_base_zero,
                                        nullptr),
              lattixio_status_invalid_pointer);
    EXPECT_EQ(lattixio_write_sparse_csx(h, lattixio_direction_row, 0, 0, 0, bad, ptr,
                                        lattixio_type_int32, nullptr, lattixio_type_float64,
                                        nullptr, lattixio_index_base_zero, nullptr),
              lattixio_status_invalid_value);
    // A leading dimension of 2 is shorter than a row of 3 columns, so the rows would overlap.
    EXPECT_EQ(lattixio_write_dense_matrix(h, lattixio_order_row, 2, 3, lattixio_type_float64, d, 2,
                                          nullptr),
              lattixio_status_invalid_value);
    // The hybrid writer checks the COO pointers before the ELL enumerations.
    EXPECT_EQ(lattixio_write_sparse_hyb(
                  h, 1, 1, 1, lattixio_type_int32, nullptr, lattixio_type_int32, nullptr,
                  lattixio_type_float64, nullptr, lattixio_index_base_zero, 1, bad, ptr,
                  lattixio_type_float64, d, lattixio_index_base_zero, nullptr),
              lattixio_status_invalid_pointer);
    // The name field has 512 bytes, and a name of 512 characters leaves no room for a terminator.
    EXPECT_EQ(lattixio_write_dense_vector(h, lattixio_type_float64, 1, d, 1,
                                          std::string(512, 'n').c_str()),
              lattixio_status_invalid_value);
    EXPECT_EQ(lattixio_close(h), lattixio_status_success);
    // Shows that each refused write above failed before it put anything into the stream; a check
    // made after the first output would leave more than the header.
    EXPECT_EQ(read_bytes(file).size(), 16u);

    // Writing to a file opened for reading fails in the stream.
    ASSERT_EQ(lattixio_open(&h, lattixio_rwmode_read, "%s", file.c_str()), lattixio_status_success);
    // The arguments pass the checks, including the null name, so the failure comes from the
    // stream's mode and has its own status.
    EXPECT_EQ(lattixio_write_dense_vector(h, lattixio_type_float64, 1, d, 1, nullptr),
              lattixio_status_invalid_file_operation);
    EXPECT_EQ(lattixio_close(h), lattixio_status_success);

    testing::internal::GetCapturedStderr();
    std::remove(file.c_str());
}
