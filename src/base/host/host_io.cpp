/*
 * Moves sparse and dense matrices between host arrays and three kinds of file: Matrix Market text,
 * a binary CSR layout and lattixio containers. A reader obtains the sizes first, weighs them
 * against the bytes still in the source where that number is known, and only then allocates, fills
 * and checks the arrays. The text and binary readers work on locals and assign their outputs at
 * the very end, whereas the lattixio readers set the size arguments early and leave allocation,
 * conversion, validation and closing to lxio_read_arrays. The lattixio writers pass one callable
 * to lxio_write, which opens and closes the file around it. File-level failures are logged and
 * returned as false, except for an offset width mismatch in the binary CSR code, which ends in
 * FATAL_ERROR. Arrays handed to the caller come from allocate_host, and the macros at the end
 * instantiate the templates.
 */
#include "base/host/host_io.hpp"
#include "base/host/host_vector_kernels.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/types.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <type_traits>

namespace velquin
{
namespace
{
using vector_kernels::is_complex;

// Both limits are held as int64_t so that 64-bit counts are compared with them without being
// narrowed first.
constexpr int64_t int_max = std::numeric_limits<int>::max();
constexpr int64_t int64_max = std::numeric_limits<int64_t>::max();

// Product of two counts. A negative operand is refused before the builtin runs, so *r is then
// untouched; on overflow *r holds the wrapped product and must not be used. The operands are taken
// by value, so r may point at one of them, as in mul_ok(nval, block_dim, &nval).
bool mul_ok(int64_t a, int64_t b, int64_t* r)
{
    return a >= 0 && b >= 0 && !__builtin_mul_overflow(a, b, r);
}

// Sum of two counts under the same rules as mul_ok. Callers chain both with && so that the first
// failure stops the calculation and no later step works on a wrapped value.
bool add_ok(int64_t a, int64_t b, int64_t* r)
{
    return a >= 0 && b >= 0 && !__builtin_add_overflow(a, b, r);
}

// Whole-token integer in [lo, hi]. A token is taken with its length, so a
// NUL byte inside it is no end of the number but a character it cannot hold.
bool parse_integer(const std::string& token, long long lo, long long hi, long long* out)
{
    const char* s = token.c_str();
    char* end = nullptr;
    // strtoll sets errno on a range error but does not clear it on success, so a stale ERANGE from
    // an earlier call would otherwise make a good number look out of range.
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    // An empty token gives end == s, which also equals s + size, so the first test is needed to
    // refuse it. Comparing end with the token's length catches trailing characters: "12x" stops
    // after two of three characters and fails. *out is written only when all tests pass.
    if(end == s || end != s + token.size() || errno == ERANGE || v < lo || v > hi)
    {
        return false;
    }
    *out = v;
    return true;
}

// Unlike parse_integer this applies no range test, so whatever strtod yields is taken, including
// inf and nan, the spellings write_value produces for such values. *out is assigned even when the
// result is false, so callers must look at the result first.
bool parse_real(const std::string& token, double* out)
{
    const char* s = token.c_str();
    char* end = nullptr;
    *out = std::strtod(s, &end);
    return end != s && end == s + token.size();
}

// The next whitespace-separated token, of any length; false at the end of the
// file.
bool next_token(FILE* f, std::string& token)
{
    // The string is reused from call to call; clearing it keeps its capacity, so a long run of
    // entries does not allocate for each token.
    token.clear();
    int c = std::fgetc(f);
    // Newlines count as whitespace here, so entries are delimited by tokens and not by lines: an
    // entry may be spread over several lines, and several entries may share one.
    while(c != EOF && std::isspace(c))
    {
        c = std::fgetc(f);
    }
    // The single whitespace character that ends the token is consumed with it. A token that runs
    // into the end of the file is still returned, and the call after it reports false.
    while(c != EOF && !std::isspace(c))
    {
        token.push_back(static_cast<char>(c));
        c = std::fgetc(f);
    }
    return !token.empty();
}

// One line of any length, up to and including its newline: its first N - 1
// bytes are kept, zero-terminated, and the rest of it is passed over, so that
// the tail of a long comment is never read on as data. A NUL byte is a byte
// of the line like any other: it neither ends the line nor hides its newline
// (a C-string search would), and *nul tells whether the line held one.
// False at the end of the file.
template <size_t N> bool next_line(FILE* f, char (&line)[N], bool* nul)
{
    size_t kept = 0;
    *nul = false;
    int c = std::fgetc(f);
    // Only an end of file before the first byte counts as no line. A last line without a newline
    // is therefore still delivered with true, and the next call returns false.
    if(c == EOF)
    {
        line[0] = '\0';
        return false;
    }
    while(c != EOF)
    {
        *nul = *nul || c == '\0';
        // One slot is held back for the terminator. With N = 1025, a line of 2000 bytes yields its
        // first 1024, while the loop goes on reading up to the newline so that the next call
        // starts on a fresh line.
        if(kept < N - 1)
        {
            line[kept++] = static_cast<char>(c);
        }
        if(c == '\n')
        {
            break;
        }
        c = std::fgetc(f);
    }
    line[kept] = '\0';
    return true;
}

// Bytes from the position to the end of the stream; -1 when the stream cannot
// be seeked (a pipe), so that no bound is known.
int64_t bytes_left(FILE* f)
{
    const long here = std::ftell(f);
    // ftell fails on a stream without a position, and the || then skips the seek, so a pipe is
    // left as it was.
    if(here < 0 || std::fseek(f, 0, SEEK_END) != 0)
    {
        return -1;
    }
    const long last = std::ftell(f);
    // The position is put back before returning, since callers go on reading entries from where
    // they stood.
    std::fseek(f, here, SEEK_SET);
    return last > here ? last - here : 0;
}

// The next size of an array that grows towards count elements as they arrive
// from a stream of unknown length: doubled, so that the copies stay linear.
int64_t next_capacity(int64_t capacity, int64_t count)
{
    constexpr int64_t first = int64_t(1) << 12;
    // Comparing with count / 2 before doubling keeps 2 * capacity from overflowing. For count =
    // 10000 successive calls starting from 0 give 4096, 8192 and 10000. A count below 4096 is
    // returned at once, and the result never exceeds count.
    const int64_t twice = capacity > count / 2 ? count : 2 * capacity;
    return std::min(count, std::max(first, twice));
}

// Enlarges a host array holding used elements to capacity elements.
template <typename T> void grow_host(int64_t used, int64_t capacity, T** a)
{
    // The new array is filled before the old one is released, so both exist for a moment. *a must
    // come from allocate_host, and any other copy of the old pointer is dangling afterwards.
    // Elements from used up to capacity are left for the caller to fill.
    T* b = nullptr;
    allocate_host(capacity, &b);
    copy_h2h(used, *a, b);
    free_host(a);
    *a = b;
}

// Offsets rise from 0 to nnz and indices lie in [0, n): what every later
// operation on a CSR record relies on.
template <typename IndexType, typename PointerType>
bool valid_csr(int64_t nrow, int64_t ncol, int64_t nnz, const PointerType* ptr,
               const IndexType* col)
{
    // ptr must hold nrow + 1 elements. With no rows, ptr[0] is both ends, so it passes only when
    // nnz is 0. Checking the ends here and the order below together confines every offset to [0,
    // nnz]: offsets 0 2 2 3 with nnz = 3 pass, the equal pair being an empty row.
    if(ptr[0] != 0 || static_cast<int64_t>(ptr[nrow]) != nnz)
    {
        return false;
    }
    for(int64_t i = 0; i < nrow; ++i)
    {
        if(ptr[i] > ptr[i + 1])
        {
            return false;
        }
    }
    // Column indices are checked for range alone. Their order within a row and repeated columns
    // are not examined, so later code must not take this result as proof of sorted rows.
    for(int64_t k = 0; k < nnz; ++k)
    {
        if(col[k] < 0 || static_cast<int64_t>(col[k]) >= ncol)
        {
            return false;
        }
    }
    return true;
}

// Builds one entry from the two parsed parts. A real value type takes the real part alone, so a
// file of complex entries loaded into a real matrix loses its imaginary parts without a message.
template <typename T> T mm_value(double re, double im)
{
    if constexpr(is_complex<T>::value)
    {
        using R = typename T::value_type;
        return T(static_cast<R>(re), static_cast<R>(im));
    }
    else
    {
        (void)im;
        return static_cast<T>(re);
    }
}

// The two branches are needed because std::conj of a real argument returns a complex number, which
// could not be returned as a real T.
template <typename T> T mm_conj(const T& v)
{
    if constexpr(is_complex<T>::value)
    {
        return std::conj(v);
    }
    else
    {
        return v;
    }
}

// Works in place on a zero-terminated string. The cast to unsigned char matters because tolower is
// undefined for negative values, which a plain char above 127 may be.
void lower_case(char* s)
{
    for(; *s != '\0'; ++s)
    {
        *s = static_cast<char>(std::tolower(static_cast<unsigned char>(*s)));
    }
}

// Tests a prefix and not a whole word, so a longer word that begins with the keyword matches too.
// The comparison is case-sensitive; the banner code lowers its words beforehand.
bool starts_with(const char* s, const char* keyword)
{
    return std::strncmp(s, keyword, std::strlen(keyword)) == 0;
}

// The three integers of a size line, as "%d %d %ld" would take them; values
// out of their type's range do not count as a size line.
bool size_line(const char* line, long long v[3])
{
    const char* p = line;
    // Each strtoll call starts where the previous one stopped and skips blanks by itself. Text
    // after the third number is ignored, so "3 4 5 x" gives 3, 4 and 5, while "3 4" fails because
    // the third call finds no digits.
    for(int k = 0; k < 3; ++k)
    {
        char* end = nullptr;
        errno = 0;
        v[k] = std::strtoll(p, &end, 10);
        if(end == p || errno == ERANGE)
        {
            return false;
        }
        p = end;
    }
    // Only the first two values are held to the int range. Negative numbers pass here and are
    // refused by mm_read_coordinate, which means such a line ends the search for the size line
    // instead of being skipped.
    return v[0] >= std::numeric_limits<int>::min() && v[0] <= int_max &&
           v[1] >= std::numeric_limits<int>::min() && v[1] <= int_max;
}

// The second parameter is a tag whose type picks the overload; its value is not used. The two
// percent signs are passed as an argument because "%%" inside the format would print just one. The
// banner says general, so a writer must list all entries and not one triangle.
void write_banner(FILE* f, float)
{
    std::fprintf(f, "%sMatrixMarket matrix coordinate real general\n", "%%");
}
void write_banner(FILE* f, double)
{
    std::fprintf(f, "%sMatrixMarket matrix coordinate real general\n", "%%");
}
// Catches both complex precisions in one template, while the real types have an overload each.
template <typename T> void write_banner(FILE* f, std::complex<T>)
{
    std::fprintf(f, "%sMatrixMarket matrix coordinate complex general\n", "%%");
}

// 17 significant digits for double and 9 for float (each part of a complex
// value likewise): the fewest that give back every value's bits on reading.
void write_value(FILE* f, double v)
{
    std::fprintf(f, "%0.17lg\n", v);
}
// A float has its own overload so that it is printed with nine digits; converted to double and
// sent to the overload above it would come out with seventeen, most of them noise.
void write_value(FILE* f, float v)
{
    std::fprintf(f, "%0.9g\n", static_cast<double>(v));
}
void write_value(FILE* f, std::complex<double> v)
{
    std::fprintf(f, "%0.17lg %0.17lg\n", v.real(), v.imag());
}
void write_value(FILE* f, std::complex<float> v)
{
    std::fprintf(f, "%0.9g %0.9g\n", static_cast<double>(v.real()), static_cast<double>(v.imag()));
}
} // namespace

// The stream counterpart of the FILE version, with the same contract: the read position is
// restored, and -1 means the length cannot be known. tellg also reports -1 on a stream that has
// already failed.
int64_t bytes_left(std::istream& in)
{
    const std::streampos here = in.tellg();
    if(here < 0)
    {
        return -1;
    }
    in.seekg(0, std::ios::end);
    const std::streampos last = in.tellg();
    in.seekg(here);
    return last > here ? static_cast<int64_t>(last - here) : 0;
}

// Reads count raw elements into a new host array. bounded means the caller has already checked
// that the stream holds them, so one allocation of full size is justified; otherwise the array
// grows as data arrives, and a false count costs little memory. *out is assigned only on success.
template <typename T> bool read_array(std::istream& in, int64_t count, bool bounded, T** out)
{
    // Nothing is allocated for an empty array and *out keeps its old value, so callers start from
    // a null pointer.
    if(count == 0)
    {
        return true;
    }
    T* a = nullptr;
    int64_t size = bounded ? count : next_capacity(0, count);
    allocate_host(size, &a);
    int64_t done = 0;
    while(true)
    {
        // Reads just the slots that are still empty, from done up to size. A short read sets
        // failbit, so a stream that ends early is refused as a whole and no partly filled array is
        // handed out.
        in.read(reinterpret_cast<char*>(a + done),
                static_cast<std::streamsize>(size - done) * sizeof(T));
        if(in.fail())
        {
            free_host(&a);
            return false;
        }
        done = size;
        if(done == count)
        {
            break;
        }
        // Reached only in the unbounded case, since a bounded array has size == count from the
        // start. All slots are full at this point, so done is both the old size and the number of
        // elements to copy.
        size = next_capacity(size, count);
        grow_host(done, size, &a);
    }
    *out = a;
    return true;
}

// The template body is visible only in this source file, so other units can link only against
// these four element types. A new element type needs its own line here.
template bool read_array(std::istream&, int64_t, bool, int32_t**);
template bool read_array(std::istream&, int64_t, bool, int64_t**);
template bool read_array(std::istream&, int64_t, bool, double**);
template bool read_array(std::istream&, int64_t, bool, std::complex<double>**);

// -----------------------------------------------------------------------------
// Matrix Market

bool mm_read_banner(FILE* fin, mm_banner& b)
{
    char line[1025];
    bool nul = false;
    // A NUL would end the string early for the word splitting below, so a banner line that holds
    // one is refused outright.
    if(!next_line(fin, line, &nul) || nul)
    {
        return false;
    }

    // Five words, each short enough for its field; longer banners are refused.
    char words[5][64];
    int count = 0;
    char* p = line;
    while(count < 5)
    {
        // The word loop stops at the terminator as well as at whitespace, so a line with fewer
        // than five words leaves count below five and is refused after the loop. Words after the
        // fifth are not looked at.
        while(*p != '\0' && std::isspace(static_cast<unsigned char>(*p)))
        {
            ++p;
        }
        if(*p == '\0')
        {
            break;
        }
        const char* start = p;
        while(*p != '\0' && !std::isspace(static_cast<unsigned char>(*p)))
        {
            ++p;
        }
        const size_t len = static_cast<size_t>(p - start);
        // Each slot holds 64 bytes, so 63 characters plus the terminator is the longest word that
        // fits. Without this test the copy below would run past the slot.
        if(len > 63)
        {
            return false;
        }
        std::memcpy(words[count], start, len);
        words[count][len] = '\0';
        ++count;
    }
    if(count < 5)
    {
        return false;
    }

    // Starts at 1, which leaves the first word in its original case. That word must therefore
    // match exactly, while the other four are accepted in any mix of cases.
    for(int k = 1; k < 5; ++k)
    {
        lower_case(words[k]);
    }
    std::memcpy(b.array_type, words[2], sizeof(b.array_type));
    std::memcpy(b.matrix_type, words[3], sizeof(b.matrix_type));
    std::memcpy(b.storage_type, words[4], sizeof(b.storage_type));

    // The fields of b are filled before this test, so after a false result they hold whatever the
    // file contained. A true result guarantees that the three keywords begin with one of the
    // values the coordinate reader distinguishes.
    return starts_with(words[0], "%%MatrixMarket") && starts_with(words[1], "matrix") &&
           starts_with(b.array_type, "coordinate") &&
           (starts_with(b.matrix_type, "real") || starts_with(b.matrix_type, "complex") ||
            starts_with(b.matrix_type, "integer") || starts_with(b.matrix_type, "pattern")) &&
           (starts_with(b.storage_type, "general") || starts_with(b.storage_type, "symmetric") ||
            starts_with(b.storage_type, "hermitian"));
}

// Continues from the position mm_read_banner leaves behind, so the banner must have been read from
// the same stream first. Parses the size line, then k entries, then expands symmetric or hermitian
// storage to full storage. The output arguments are assigned only after everything has succeeded,
// the caller then owns the three arrays, and the stream is left open in either case.
template <typename ValueType>
bool mm_read_coordinate(FILE* fin, mm_banner& b, int& nrow, int& ncol, int64_t& nnz, int** row,
                        int** col, ValueType** val)
{
    // The size line: the first line after the comments that yields three numbers.
    // A comment may hold any byte; a NUL in any other line would cut what
    // the number parser sees, so that line is refused.
    char line[1025];
    long long sizes[3] = {};
    bool comments = true;
    while(true)
    {
        bool nul = false;
        if(!next_line(fin, line, &nul))
        {
            return false;
        }
        if(comments && line[0] == '%')
        {
            continue;
        }
        comments = false;
        if(nul && line[0] != '%')
        {
            return false;
        }
        // A line that does not give three integers, such as a blank one, is passed over and the
        // search goes on. A later line that starts with '%' fails in size_line as well, because no
        // digits come first.
        if(size_line(line, sizes))
        {
            break;
        }
    }

    // The number of tokens per entry: row, column, and then two, one or no value parts. It drives
    // both the size estimate and the parsing loop.
    int tokens = 0;
    if(starts_with(b.matrix_type, "complex"))
    {
        tokens = 4;
    }
    else if(starts_with(b.matrix_type, "real") || starts_with(b.matrix_type, "integer"))
    {
        tokens = 3;
    }
    else if(starts_with(b.matrix_type, "pattern"))
    {
        tokens = 2;
    }
    else
    {
        return false;
    }

    // Every entry takes at least one character and one separator per token:
    // an announced count beyond that is refused before anything is allocated.
    // A stream that cannot be seeked (a pipe) has no such bound: its arrays
    // grow with the entries that arrive instead.
    const long long m = sizes[0];
    const long long n = sizes[1];
    const long long k = sizes[2];
    // Must be measured after the size line, so that it covers the entry data alone.
    const int64_t left = bytes_left(fin);
    const bool bounded = left >= 0;
    // The final token needs no separator, hence the - 1: two real entries take at least 2 * 3 * 2
    // - 1 = 11 bytes, as in "1 1 5", a newline and "2 2 7". The test k > int_max comes earlier in
    // the chain and keeps the product within 64 bits. For k = 0 the estimate is -1 and passes on
    // an empty rest.
    if(m < 0 || n < 0 || k < 0 || k > int_max || (bounded && 2 * tokens * k - 1 > left))
    {
        return false;
    }
    // A mirrored entry of a rectangular matrix would fall outside it.
    const bool general = starts_with(b.storage_type, "general");
    if(!general && m != n)
    {
        return false;
    }

    int* r = nullptr;
    int* c = nullptr;
    ValueType* v = nullptr;
    // A known length allocates exactly k slots, so the growth step in the loop is then never
    // taken. Without one the arrays start at no more than 4096 slots.
    int64_t capacity = bounded ? k : next_capacity(0, k);
    allocate_host(capacity, &r);
    allocate_host(capacity, &c);
    allocate_host(capacity, &v);

    bool ok = true;
    std::string token;
    token.reserve(64);
    for(long long e = 0; e < k && ok; ++e)
    {
        long long i = 0;
        long long j = 0;
        // Defaults for parts the file does not give: a pattern entry becomes 1, and a real or
        // integer entry has a zero imaginary part.
        double re = 1.0;
        double im = 0.0;
        // File indices count from 1, so the allowed ranges are 1 to m and 1 to n. If either size
        // is 0 its range is empty and any entry is refused. The && chain stops at the first bad
        // token, and ok then ends the loop.
        ok = next_token(fin, token) && parse_integer(token, 1, m, &i) &&
             next_token(fin, token) && parse_integer(token, 1, n, &j);
        if(ok && tokens >= 3)
        {
            ok = next_token(fin, token) && parse_real(token, &re);
        }
        if(ok && tokens == 4)
        {
            ok = next_token(fin, token) && parse_real(token, &im);
        }
        // Checked before the entry is stored, since slot e does not exist yet when e equals
        // capacity. The three arrays grow in step because one capacity value describes all of
        // them.
        if(ok && e == capacity)
        {
            const int64_t next = next_capacity(capacity, k);
            grow_host(capacity, next, &r);
            grow_host(capacity, next, &c);
            grow_host(capacity, next, &v);
            capacity = next;
        }
        if(ok)
        {
            // Turns the file's one-based indices into zero-based ones. Both casts fit because m
            // and n were limited to the int range by size_line.
            r[e] = static_cast<int>(i - 1);
            c[e] = static_cast<int>(j - 1);
            v[e] = mm_value<ValueType>(re, im);
        }
    }
    // None of the arrays has been passed out yet, so they must be freed here. Data that follows
    // the k-th entry is not examined and does not lead to this path.
    if(!ok)
    {
        free_host(&r);
        free_host(&c);
        free_host(&v);
        return false;
    }

    if(!general)
    {
        // Each off-diagonal entry is followed by its mirror (conjugated for
        // hermitian storage).
        const bool hermitian = starts_with(b.storage_type, "hermitian");
        // A first pass counts the diagonal entries so that the expanded arrays can be allocated at
        // their exact size. With 5 entries of which 3 lie on the diagonal, the result holds 3 + 2
        // * 2 = 7.
        int64_t ndiag = 0;
        for(long long e = 0; e < k; ++e)
        {
            ndiag += r[e] == c[e] ? 1 : 0;
        }
        // May reach nearly twice the int limit, which is why the entry count is carried in 64 bits
        // even though k itself fits an int.
        const int64_t tot = ndiag + 2 * (k - ndiag);

        int* r2 = nullptr;
        int* c2 = nullptr;
        ValueType* v2 = nullptr;
        allocate_host(tot, &r2);
        allocate_host(tot, &c2);
        allocate_host(tot, &v2);
        int64_t idx = 0;
        for(long long e = 0; e < k; ++e)
        {
            r2[idx] = r[e];
            c2[idx] = c[e];
            v2[idx] = v[e];
            ++idx;
            // A diagonal entry is its own mirror; writing it twice would double it wherever
            // duplicates are summed. The test looks only at the indices, so entries from either
            // triangle are mirrored.
            if(r[e] != c[e])
            {
                r2[idx] = c[e];
                c2[idx] = r[e];
                v2[idx] = hermitian ? mm_conj(v[e]) : v[e];
                ++idx;
            }
        }
        // The unexpanded arrays are no longer needed once copied. Moving the new pointers into r,
        // c and v lets both storage kinds share the assignments at the end.
        free_host(&r);
        free_host(&c);
        free_host(&v);
        r = r2;
        c = c2;
        v = v2;
        nnz = tot;
    }
    else
    {
        nnz = k;
    }

    nrow = static_cast<int>(m);
    ncol = static_cast<int>(n);
    *row = r;
    *col = c;
    *val = v;
    return true;
}

// Opens the file, reads the banner, then the coordinates, and closes the stream on each way out.
// The outputs change only on success, because mm_read_coordinate does not touch them before that.
template <typename ValueType>
bool read_matrix_mtx(int& nrow, int& ncol, int64_t& nnz, int** row, int** col, ValueType** val,
                     const char* filename)
{
    FILE* f = std::fopen(filename, "r");
    if(f == nullptr)
    {
        LOG_INFO("ReadFileMTX: cannot open file " << filename);
        return false;
    }

    mm_banner b;
    if(!mm_read_banner(f, b))
    {
        LOG_INFO("ReadFileMTX: invalid matrix market banner");
        std::fclose(f);
        return false;
    }

    if(!mm_read_coordinate(f, b, nrow, ncol, nnz, row, col, val))
    {
        LOG_INFO("ReadFileMTX: invalid matrix data");
        std::fclose(f);
        return false;
    }

    std::fclose(f);
    return true;
}

// Writes the entries in the order given, without sorting or merging them. The result is meant to
// be read back by read_matrix_mtx with the same value type. A failure part way leaves an
// incomplete file behind.
template <typename ValueType>
bool write_matrix_mtx(int nrow, int ncol, int64_t nnz, const int* row, const int* col,
                      const ValueType* val, const char* filename)
{
    FILE* f = std::fopen(filename, "w");
    if(f == nullptr)
    {
        LOG_INFO("WriteFileMTX: cannot open file " << filename);
        return false;
    }

    // The default-constructed value serves only to select the banner overload for the value type.
    write_banner(f, ValueType());
    std::fprintf(f, "%d %d %" PRId64 "\n", nrow, ncol, nnz);
    for(int64_t i = 0; i < nnz; ++i)
    {
        // The format counts from 1, the host arrays from 0; mm_read_coordinate takes the 1 off
        // again.
        std::fprintf(f, "%d %d ", row[i] + 1, col[i] + 1);
        write_value(f, val[i]);
    }

    // A full disk shows only in the stream state or at the close.
    const bool failed = std::ferror(f) != 0;
    // fclose stands on the left of || so that it runs even when an earlier write has failed; the
    // other way round the stream would stay open.
    if(std::fclose(f) != 0 || failed)
    {
        LOG_INFO("WriteFileMTX: filename=" << filename << "; could not write to file");
        return false;
    }
    return true;
}

// -----------------------------------------------------------------------------
// Binary CSR

namespace
{
// Held without its newline: the writer appends one and the reader checks for it separately.
const char* const csr_header = "#Velquin binary csr file";

// Reads count elements stored as S into a new host array of T.
template <typename S, typename T>
bool read_stored(std::istream& in, int64_t count, bool bounded, T** out)
{
    if constexpr(std::is_same<S, T>::value)
    {
        return read_array(in, count, bounded, out);
    }
    else
    {
        // The stored type differs from the host type, so the data goes through a temporary and is
        // converted element by element, for example 32-bit offsets into 64-bit ones or doubles
        // into floats. Both arrays exist at once during the loop. If the read fails, *out is left
        // alone.
        S* tmp = nullptr;
        if(!read_array(in, count, bounded, &tmp))
        {
            return false;
        }
        allocate_host(count, out);
        for(int64_t i = 0; i < count; ++i)
        {
            (*out)[i] = static_cast<T>(tmp[i]);
        }
        free_host(&tmp);
        return true;
    }
}

// One more offset than there are rows, as the last one closes the final row. Reading into 64-bit
// host offsets widens them through read_stored.
template <typename P>
bool read_csr_row_ptr_32(std::istream& in, int64_t nrow, bool bounded, P** ptr)
{
    return read_stored<int32_t>(in, nrow + 1, bounded, ptr);
}

// Chosen only when the file's entry count exceeds what 32 bits hold. No narrowing is attempted:
// 32-bit host offsets could not describe such a matrix, so that combination ends in the fatal
// branch.
template <typename P>
bool read_csr_row_ptr_64(std::istream& in, int64_t nrow, bool bounded, P** ptr)
{
    if constexpr(std::is_same<P, int64_t>::value)
    {
        return read_array(in, nrow + 1, bounded, ptr);
    }
    else
    {
        (void)in;
        (void)nrow;
        (void)bounded;
        (void)ptr;
        LOG_INFO("ReadFileCSR: cannot read 64 bit sparsity pattern into 32 bit structure");
        FATAL_ERROR(__FILE__, __LINE__);
    }
}

// Stores the offsets in four bytes whatever the host type. The narrowing is exact only because
// write_matrix_csr calls this when nnz is at most 2147483647 and offsets do not exceed nnz.
template <typename P> void write_csr_row_ptr_32(std::ostream& out, int64_t nrow, const P* ptr)
{
    if constexpr(std::is_same<P, int32_t>::value)
    {
        out.write(reinterpret_cast<const char*>(ptr), (nrow + 1) * sizeof(int32_t));
    }
    else
    {
        int32_t* tmp = nullptr;
        allocate_host(nrow + 1, &tmp);
        for(int64_t i = 0; i <= nrow; ++i)
        {
            tmp[i] = static_cast<int32_t>(ptr[i]);
        }
        out.write(reinterpret_cast<const char*>(tmp), (nrow + 1) * sizeof(int32_t));
        free_host(&tmp);
    }
}

// Writes eight-byte offsets straight from the host array. The second branch exists so that the
// template compiles for 32-bit offsets, with which a count above 2147483647 cannot be represented.
template <typename P> void write_csr_row_ptr_64(std::ostream& out, int64_t nrow, const P* ptr)
{
    if constexpr(std::is_same<P, int64_t>::value)
    {
        out.write(reinterpret_cast<const char*>(ptr), (nrow + 1) * sizeof(int64_t));
    }
    else
    {
        (void)out;
        (void)nrow;
        (void)ptr;
        LOG_INFO("This function should never be called");
        FATAL_ERROR(__FILE__, __LINE__);
    }
}

// Values are stored in double precision whatever the value type.
template <typename V>
using stored_t =
    typename std::conditional<is_complex<V>::value, std::complex<double>, double>::type;

// For float matrices this narrows from double, and for single-precision complex ones from
// double-precision complex; the other value types are read without a temporary.
template <typename V> bool read_csr_values(std::istream& in, int64_t nnz, bool bounded, V** val)
{
    return read_stored<stored_t<V>>(in, nnz, bounded, val);
}

template <typename V> void write_csr_values(std::ostream& out, int64_t nnz, const V* val)
{
    using S = stored_t<V>;
    if constexpr(std::is_same<S, V>::value)
    {
        out.write(reinterpret_cast<const char*>(val), nnz * sizeof(V));
    }
    else
    {
        // Widening to the stored type needs a temporary copy of all values, so writing a float
        // matrix briefly takes twice the size of its value array in addition.
        S* tmp = nullptr;
        allocate_host(nnz, &tmp);
        for(int64_t i = 0; i < nnz; ++i)
        {
            tmp[i] = static_cast<S>(val[i]);
        }
        out.write(reinterpret_cast<const char*>(tmp), nnz * sizeof(S));
        free_host(&tmp);
    }
}

// Takes the raw bytes as they lie in the file, with no change of byte order. After one failure the
// stream stays failed, so later calls in a && chain are not even tried.
template <typename T> bool read_scalar(std::istream& in, T* v)
{
    in.read(reinterpret_cast<char*>(v), sizeof(T));
    return !in.fail();
}
} // namespace

// Reads what write_matrix_csr produces, and also an older layout with 32-bit sizes. The steps are
// header, version, sizes, a size check against the stream, the three arrays, and last valid_csr.
// The outputs are assigned only after all of them have passed.
template <typename ValueType, typename IndexType, typename PointerType>
bool read_matrix_csr(int64_t& nrow, int64_t& ncol, int64_t& nnz, PointerType** ptr, IndexType** col,
                     ValueType** val, const char* filename)
{
    std::ifstream in(filename, std::ios::in | std::ios::binary);
    if(!in.is_open())
    {
        LOG_INFO("ReadFileCSR: cannot open file " << filename);
        return false;
    }

    // The header line, read no further than one byte past its length.
    const std::string expected(csr_header);
    std::string header;
    char ch = 0;
    // The size test lets in one character more than expected, enough to make a longer first line
    // differ. Reading stops there, so a file of another kind without newlines is not pulled into
    // memory.
    while(header.size() <= expected.size() && in.get(ch) && ch != '\n')
    {
        header.push_back(ch);
    }
    // The test on ch is needed besides the comparison: a file that ends right after the header
    // text matches it but has no newline.
    if(header != expected || ch != '\n')
    {
        LOG_INFO("ReadFileCSR: invalid Velquin matrix header");
        return false;
    }

    // Every header field is checked as it is read, and the sizes against the
    // bytes the file still holds, before anything is allocated.
    int32_t version = 0;
    int64_t m = 0, n = 0, k = 0;
    bool ok = read_scalar(in, &version);
    // The version decides how wide the three sizes are: above 29999 they take eight bytes each,
    // otherwise four. The version this file writes, 40102, falls in the first group. Reading the
    // wrong width would shift everything that follows.
    if(ok && version > 29999)
    {
        ok = read_scalar(in, &m) && read_scalar(in, &n) && read_scalar(in, &k);
    }
    else if(ok)
    {
        int32_t m32 = 0, n32 = 0, k32 = 0;
        ok = read_scalar(in, &m32) && read_scalar(in, &n32) && read_scalar(in, &k32);
        m = m32;
        n = n32;
        k = k32;
    }

    // Rows and columns must fit the index type. A stream that cannot be
    // seeked (a pipe) has no bound: its arrays grow as the bytes arrive. Only
    // 64-bit offsets read into 32-bit ones are measured first, by reading over
    // the stream, since such a file ends the program when it holds its arrays.
    const bool wide = version > 29999 && k > 2147483647;
    // Must follow the same rule as write_matrix_csr: a count of exactly 2147483647 still goes with
    // four-byte offsets, one more switches to eight.
    const int64_t ptr_bytes = wide ? 8 : 4;
    const int64_t val_bytes = sizeof(stored_t<ValueType>);
    const int64_t index_max = std::numeric_limits<IndexType>::max();
    int64_t left = ok ? bytes_left(in) : 0;
    if(left < 0 && wide && !std::is_same<PointerType, int64_t>::value)
    {
        // Consumes the rest of the stream to learn its length. Nothing can be read afterwards,
        // which is acceptable because this combination ends either in the refusal below or in the
        // fatal branch of read_csr_row_ptr_64.
        in.ignore(std::numeric_limits<std::streamsize>::max());
        left = in.gcount();
    }
    const bool bounded = left >= 0;
    int64_t need = 0, part = 0, m1 = 0;
    // The signs are tested first and the sums go through add_ok and mul_ok, so need cannot wrap.
    // For 3 rows and 5 real entries it is (3 + 1) * 4 + 5 * (4 + 8) = 76 bytes. Extra bytes after
    // the arrays are tolerated, and an unbounded stream skips just the last comparison.
    ok = ok && m >= 0 && n >= 0 && k >= 0 && m <= index_max && n <= index_max &&
         add_ok(m, 1, &m1) && mul_ok(m1, ptr_bytes, &need) && mul_ok(k, 4 + val_bytes, &part) &&
         add_ok(need, part, &need) && (!bounded || need <= left);
    if(!ok)
    {
        LOG_INFO("ReadFileCSR: invalid matrix data");
        return false;
    }

    // The older layout (version 29999 or less) always has 32-bit offsets.
    PointerType* p = nullptr;
    // Start as null because read_array leaves its output alone for an empty array, and because the
    // failure path below frees all three whichever of them were read.
    IndexType* c = nullptr;
    ValueType* v = nullptr;
    ok = wide ? read_csr_row_ptr_64(in, m, bounded, &p) : read_csr_row_ptr_32(in, m, bounded, &p);
    // The arrays follow each other in the file as offsets, columns, values, so the calls must keep
    // this order. The columns are read without conversion, which relies on IndexType having the
    // four bytes counted in the size check above.
    ok = ok && read_array(in, k, bounded, &c) && read_csr_values(in, k, bounded, &v);

    // ok must come first: only then does p point to nrow + 1 offsets. With no entries c is still
    // null here, which valid_csr tolerates since its column loop does not run.
    if(!ok || !valid_csr(m, n, k, p, c))
    {
        LOG_INFO("ReadFileCSR: invalid matrix data");
        free_host(&p);
        free_host(&c);
        free_host(&v);
        return false;
    }

    nrow = m;
    ncol = n;
    nnz = k;
    *ptr = p;
    *col = c;
    *val = v;
    return true;
}

// Writes the header line, the version, three 64-bit sizes and then offsets, columns and values,
// the order read_matrix_csr expects. The arrays are taken as they are, without the checks the
// reader makes, so inconsistent offsets show up only when the file is read.
template <typename ValueType, typename IndexType, typename PointerType>
bool write_matrix_csr(int64_t nrow, int64_t ncol, int64_t nnz, const PointerType* ptr,
                      const IndexType* col, const ValueType* val, const char* filename)
{
    std::ofstream out(filename, std::ios::out | std::ios::binary | std::ios::trunc);
    if(!out.is_open())
    {
        LOG_INFO("WriteFileCSR: cannot open file " << filename);
        return false;
    }

    out << csr_header << '\n';
    // Must stay above 29999, or the reader would take the sizes below for 32-bit ones.
    const int32_t version = 40102;
    out.write(reinterpret_cast<const char*>(&version), sizeof(version));
    out.write(reinterpret_cast<const char*>(&nrow), sizeof(nrow));
    out.write(reinterpret_cast<const char*>(&ncol), sizeof(ncol));
    out.write(reinterpret_cast<const char*>(&nnz), sizeof(nnz));
    // Offsets are kept in four bytes for as long as the count allows, even if the host holds them
    // in eight. The limit has to match the one in the reader, since no field in the file records
    // the width.
    if(nnz > 2147483647)
    {
        write_csr_row_ptr_64(out, nrow, ptr);
    }
    else
    {
        write_csr_row_ptr_32(out, nrow, ptr);
    }
    out.write(reinterpret_cast<const char*>(col), nnz * sizeof(IndexType));
    write_csr_values(out, nnz, val);
    // Closing before the test flushes the buffer, so an error in that last step is seen too.
    // Stream errors persist, so this one test covers all writes above.
    out.close();

    if(out.fail())
    {
        LOG_INFO("WriteFileCSR: filename=" << filename << "; could not write to file");
        return false;
    }
    return true;
}

// -----------------------------------------------------------------------------
// lattixio adapters

template <typename X, typename Y> bool copy_mixed_arrays(int64_t size, X* x, const Y* y)
{
    // Converts element by element and stops at the first one that cannot be represented, leaving
    // the elements before it written. A false result therefore means that the contents of x must
    // be discarded. An empty array succeeds for any pair of types.
    for(int64_t i = 0; i < size; ++i)
    {
        if constexpr(std::is_integral<X>::value)
        {
            static_assert(std::is_integral<Y>::value, "indices come from integers only");
            // A cast without this test would turn a 64-bit index such as 2147483648 into some
            // other, possibly plausible, 32-bit index. When the target is the wider type the test
            // is never true.
            if(y[i] < std::numeric_limits<X>::min() || y[i] > std::numeric_limits<X>::max())
            {
                return false;
            }
            x[i] = static_cast<X>(y[i]);
        }
        else if constexpr(is_complex<X>::value && is_complex<Y>::value)
        {
            using R = typename X::value_type;
            x[i] = X(static_cast<R>(y[i].real()), static_cast<R>(y[i].imag()));
        }
        else if constexpr(is_complex<Y>::value)
        {
            // Refused at run time and not by the compiler, so the template still instantiates for
            // a complex source and a real target.
            return false;
        }
        else if constexpr(is_complex<X>::value)
        {
            x[i] = X(static_cast<typename X::value_type>(y[i]));
        }
        else
        {
            x[i] = static_cast<X>(y[i]);
        }
    }
    return true;
}

namespace
{
// Whether a stored element type converts into the host type H: indices from
// integers only, real values from integers and reals, complex values from
// any number.
template <typename H> bool convertible(lattixio_type stored)
{
    if constexpr(std::is_integral<H>::value)
    {
        // Real stored types are excluded, so indices kept as floating-point numbers are refused
        // before anything is read.
        return stored == lattixio_type_int32 || stored == lattixio_type_int64;
    }
    else if constexpr(is_complex<H>::value)
    {
        return stored <= lattixio_type_complex64;
    }
    else
    {
        // Relies on the enumerators being ordered with the integer and real types up to float64
        // and the complex ones after it; a stored complex type is thereby refused for a real host
        // array.
        return stored <= lattixio_type_float64;
    }
}

template <typename H>
bool convert_stored(lattixio_type stored, int64_t count, H* host, const void* from)
{
    // Turns the run-time type tag into a static source type, so that copy_mixed_arrays is compiled
    // for the right pair. A tag outside the list gives false.
    switch(stored)
    {
    case lattixio_type_int32:
        if constexpr(!is_complex<H>::value)
        {
            return copy_mixed_arrays(count, host, static_cast<const int32_t*>(from));
        }
        return false;
    case lattixio_type_int64:
        if constexpr(!is_complex<H>::value)
        {
            return copy_mixed_arrays(count, host, static_cast<const int64_t*>(from));
        }
        return false;
    case lattixio_type_float32:
        // The guard is resolved at compile time: without it this case would instantiate a copy
        // from float into an index type and trip the static_assert in copy_mixed_arrays.
        if constexpr(!std::is_integral<H>::value)
        {
            return copy_mixed_arrays(count, host, static_cast<const float*>(from));
        }
        return false;
    case lattixio_type_float64:
        if constexpr(!std::is_integral<H>::value)
        {
            return copy_mixed_arrays(count, host, static_cast<const double*>(from));
        }
        return false;
    case lattixio_type_complex32:
        // A real or index target leaves only the return of false here, so no imaginary part can be
        // dropped.
        if constexpr(is_complex<H>::value)
        {
            return copy_mixed_arrays(count, host, static_cast<const std::complex<float>*>(from));
        }
        return false;
    case lattixio_type_complex64:
        if constexpr(is_complex<H>::value)
        {
            return copy_mixed_arrays(count, host, static_cast<const std::complex<double>*>(from));
        }
        return false;
    default:
        return false;
    }
}

// Zero-filled host slots a file may claim beyond its stored values (64 Mi),
// when that is more than their count: that memory is not backed by the file,
// so a few bytes of metadata must not claim gigabytes of it.
constexpr int64_t padding_allowance = int64_t(1) << 26;

// One host array of an object: read straight into it when the stored type is
// the host type, else through a temporary of the stored type.
template <typename H> struct lxio_array
{
    // Points at the caller's pointer and not at the array, because the array is allocated later,
    // inside lxio_read_arrays.
    H** host;
    int64_t count; // elements in the file
    lattixio_type stored;
    // Staging buffer from malloc, so it is released with std::free, whereas the host array goes
    // back through free_host. It stays null when the data is read straight into place.
    void* temp;
    int64_t capacity = 0; // host elements when more than count; the rest is zeroed

    // True when the stored bytes can be used as they are; the read then writes into the host array
    // and no conversion follows.
    bool direct() const { return stored == type2lattixio_type<H>(); }
    bool padding_allowed() const
    {
        // The difference is negative when no extra capacity was asked for, and then passes.
        // Otherwise up to 67108864 extra slots are allowed, or as many as there are stored values
        // if that is more: 30 values in 3000 slots pass.
        return capacity - count <= std::max(count, padding_allowance);
    }
    int64_t file_bytes() const
    {
        uint64_t size = 0;
        int64_t bytes = 0;
        lattixio_type_get_size(stored, &size);
        // The -1 for a product that does not fit is refused by add_ok in the size check, so no
        // separate test is needed there.
        return mul_ok(count, static_cast<int64_t>(size), &bytes) ? bytes : -1;
    }
    // Reads *host at the time of the call, so for a direct array it gives a usable address only
    // after the allocation.
    void* destination() const { return direct() ? static_cast<void*>(*host) : temp; }
    void release()
    {
        free_host(host);
        std::free(temp);
        temp = nullptr;
    }
};

lattixio_handle lxio_open_read(const char* filename)
{
    lattixio_handle handle = nullptr;
    // The name is passed as an argument to a "%s" format so that percent signs inside it are not
    // taken as conversions.
    if(lattixio_open(&handle, lattixio_rwmode_read, "%s", filename) != lattixio_status_success)
    {
        LOG_INFO("ReadFileLXIO: cannot open file " << filename);
        // A failed open may leave a handle, with its stream, behind.
        if(handle != nullptr)
        {
            lattixio_close(handle);
        }
        return nullptr;
    }
    return handle;
}

// A limit check of a count read from the file: prints and fails above limit.
bool within(uint64_t v, uint64_t limit, const char* text)
{
    // The offending value is printed right after text, which is why the callers' messages end in
    // "= ".
    if(v > limit)
    {
        LOG_INFO(text << v);
        return false;
    }
    return true;
}

// A stored count that must fit int64_t: stored into out, or printed and refused.
bool take(uint64_t v, const char* text, int64_t& out)
{
    // Tested while the value is still unsigned: above this limit the cast below would give a
    // negative count. A refused value leaves out unchanged.
    if(!within(v, int64_max, text))
    {
        return false;
    }
    out = static_cast<int64_t>(v);
    return true;
}

// Closes the file after a refusal that comes before any host array exists.
bool refuse(lattixio_handle handle, const char* text)
{
    // A null text means that take or within has already printed the reason. The result is always
    // false, which lets callers close the file and leave in one return statement.
    if(text != nullptr)
    {
        LOG_INFO(text);
    }
    lattixio_close(handle);
    return false;
}

// The container stores either index base for its C interface, but the host
// arrays are zero-based: a base-one object would load shifted by one, so the
// readers refuse it as a failed metadata read.
bool zero_based(lattixio_index_base base)
{
    return base == lattixio_index_base_zero;
}

// A value no 32-bit index can have, so passing it to in_range for such indices switches the
// padding exception off.
constexpr int64_t no_padding = std::numeric_limits<int64_t>::min();
// The column index that marks an unused ELL slot.
constexpr int64_t ell_padding = -1;

// Indices in [0, limit), or equal to the padding index.
template <typename IndexType>
bool in_range(int64_t n, const IndexType* x, int64_t limit, int64_t padding)
{
    // An empty range passes without x being read, so a matrix without entries needs no special
    // case.
    for(int64_t k = 0; k < n; ++k)
    {
        if(!(x[k] >= 0 && static_cast<int64_t>(x[k]) < limit) &&
           static_cast<int64_t>(x[k]) != padding)
        {
            return false;
        }
    }
    return true;
}

// Everything after the metadata of one object: the stored types must convert,
// the records must fit the file, then the host arrays are allocated and filled
// (straight or staged) by read, converted, and checked by valid. Every failure
// closes the file and leaves the host arrays null.
template <typename Read, typename Valid, typename... H>
bool lxio_read_arrays(lattixio_handle handle, [[maybe_unused]] const char* filename,
                      const char* read_failed, Read read, Valid valid, lxio_array<H>&... a)
{
    // The one exit for failures while the handle is open. It releases each array even if the
    // failure came before the allocation, so the caller's pointers must hold something free_host
    // can take when lxio_read_arrays starts. Returning false lets each check leave with return
    // fail(...).
    auto fail = [&](const char* text)
    {
        if(text != nullptr)
        {
            LOG_INFO(text);
        }
        (a.release(), ...);
        lattixio_close(handle);
        return false;
    };

    // Checked from the metadata alone, so types that cannot work cost neither memory nor a read.
    if(!(convertible<H>(a.stored) && ...))
    {
        return fail("ReadFileLXIO: the stored element types cannot be converted");
    }

    // Each record is 16 bytes of framing plus its elements; a file shorter
    // than that is refused before the host arrays are allocated.
    uint64_t length = 0;
    int64_t need = 0;
    // Sums 16 framing bytes plus the data of each array. A CSR matrix with 3 rows and 5 entries,
    // 32-bit indices and double values needs (16 + 16) + (20 + 16) + (40 + 16) = 124 bytes. The
    // fold runs from left to right, and once fits is false no further sums are made.
    bool fits = lattixio::bytes_left(handle, &length) == lattixio_status_success;
    int64_t record = 0;
    ((fits = fits && add_ok(a.file_bytes(), 16, &record) && add_ok(need, record, &need)), ...);
    if(!fits || static_cast<uint64_t>(need) > length)
    {
        return fail(read_failed);
    }
    // The size check above counts only what is in the file, so the extra zeroed slots need a limit
    // of their own before the allocation.
    if(!(a.padding_allowed() && ...))
    {
        return fail("ReadFileLXIO: the zero-filled host slots exceed the file's stored values "
                    "by more than the reader allows");
    }

    (allocate_host(a.capacity > a.count ? a.capacity : a.count, a.host), ...);
    ((a.capacity > a.count ? set_to_zero_host(a.capacity - a.count, *a.host + a.count) : void()),
     ...);
    // Staging buffers are needed only if at least one stored type differs from its host type. The
    // sizes are asked for again here because file_bytes does not report a failed lookup.
    if(!(a.direct() && ...))
    {
        bool sizes = true;
        uint64_t size = 0;
        ((sizes = sizes && (a.direct() ||
                            lattixio_type_get_size(a.stored, &size) == lattixio_status_success)),
         ...);
        if(!sizes)
        {
            return fail("ReadFileLXIO: lattixio_type_get_size failed");
        }
        // Arrays without bytes are skipped because malloc(0) may return null, which would be
        // mistaken for a lack of memory.
        bool got = true;
        ((got = got && (a.direct() || a.file_bytes() == 0 ||
                        (a.temp = std::malloc(static_cast<size_t>(a.file_bytes()))) != nullptr)),
         ...);
        if(!got)
        {
            return fail(read_failed);
        }
    }
    // The destinations are expanded in the order of the arrays in the argument list, and the
    // callable passes them on by position as void pointers. A swapped pair would compile and mix
    // up the data.
    if(read(a.destination()...) != lattixio_status_success)
    {
        return fail(read_failed);
    }
    // Converts only the staged arrays and stops at the first failure. The staging buffers are then
    // freed before the check, so they are not held while the whole matrix is scanned.
    bool converted = true;
    ((converted = converted && (a.direct() || convert_stored(a.stored, a.count, *a.host, a.temp))),
     ...);
    ((std::free(a.temp), a.temp = nullptr), ...);
    // valid takes no arguments and looks at the finished host arrays, so it must not run unless
    // the conversion has filled them.
    if(!converted || !valid())
    {
        return fail("ReadFileLXIO: invalid matrix data");
    }
    // A failed close turns the read into a failure even though the data looked right. fail is not
    // used here, as it would close the handle a second time; the arrays are released directly
    // instead.
    if(lattixio_close(handle) != lattixio_status_success)
    {
        LOG_INFO("ReadFileLXIO: lattixio_close failed");
        (a.release(), ...);
        return false;
    }
    return true;
}

// Open, one object named after the file, close; each writer's three messages
// carry its own name.
template <typename Write> bool lxio_write(const char* writer, const char* filename, Write write)
{
    // write receives the open handle and returns a lattixio status. Each failure after the open
    // still closes the handle once, and the file is left in whatever state the library has brought
    // it to.
    lattixio_handle handle = nullptr;
    if(lattixio_open(&handle, lattixio_rwmode_write, "%s", filename) != lattixio_status_success)
    {
        LOG_INFO(writer << ": cannot open file " << filename);
        if(handle != nullptr)
        {
            lattixio_close(handle);
        }
        return false;
    }
    if(write(handle) != lattixio_status_success)
    {
        LOG_INFO(writer << ": cannot write file " << filename);
        lattixio_close(handle);
        return false;
    }
    // Reported as a failure of the whole write, since a file that could not be closed properly
    // cannot be relied on to be complete.
    if(lattixio_close(handle) != lattixio_status_success)
    {
        LOG_INFO(writer << ": cannot close file " << filename);
        return false;
    }
    return true;
}
} // namespace

namespace
{
// The CSR and MCSR readers: the same object layout, their own calls and texts.
template <typename ValueType, typename IndexType, typename PointerType, typename Meta,
          typename Read, typename Valid>
bool read_compressed_rows(int64_t& nrow, int64_t& ncol, int64_t& nnz, PointerType** ptr,
                          IndexType** col, ValueType** val, const char* filename,
                          const char* meta_failed, const char* read_failed, Meta meta, Read read,
                          Valid valid)
{
    // meta and read are the library calls for the layout in question, and valid is its index
    // check. nrow, ncol and nnz are set from the metadata before any array is loaded, so after a
    // false result they may already hold the file's sizes; callers should ignore them then.
    lattixio_handle handle = lxio_open_read(filename);
    if(handle == nullptr)
    {
        return false;
    }

    lattixio_direction dir;
    uint64_t m = 0, n = 0, k = 0;
    lattixio_type ptr_type, ind_type, val_type;
    lattixio_index_base base;
    // The status is tested before the base, which has no meaning if the call failed.
    if(meta(handle, &dir, &m, &n, &k, &ptr_type, &ind_type, &val_type, &base) !=
           lattixio_status_success ||
       !zero_based(base))
    {
        return refuse(handle, meta_failed);
    }
    if(dir != lattixio_direction_row)
    {
        return refuse(handle, "ReadFileLXIO: the matrix is stored with a CSC format.");
    }
    // The counts are first made to fit int64_t, then held to the host's types: nnz to the offset
    // type, since the last offset equals it, and both dimensions to int. The message has been
    // printed by then, hence the null text in refuse.
    if(!take(m, "ReadFileLXIO: nrow from file exceeds int64_t limit, nrow = ", nrow) ||
       !take(n, "ReadFileLXIO: ncol from file exceeds int64_t limit, ncol = ", ncol) ||
       !take(k, "ReadFileLXIO: nnz from file exceeds int64_t limit, nnz = ", nnz) ||
       !within(k, std::numeric_limits<PointerType>::max(),
               "ReadFileLXIO: nnz exceeds PointerType limit, nnz = ") ||
       !within(n, int_max, "ReadFileLXIO: ncol exceeds PointerType limit, ncol = ") ||
       !within(m, int_max, "ReadFileLXIO: nrow exceeds PointerType limit, nrow = "))
    {
        return refuse(handle, nullptr);
    }

    // nrow was limited to the int range above, so adding 1 cannot overflow.
    lxio_array<PointerType> a_ptr{ptr, nrow + 1, ptr_type, nullptr};
    lxio_array<IndexType> a_col{col, nnz, ind_type, nullptr};
    lxio_array<ValueType> a_val{val, nnz, val_type, nullptr};
    // The lambdas capture by reference, which is essential: *ptr and *col are allocated during
    // this call, and valid has to see the new pointers. The order offsets, columns, values is
    // shared by the array list and the read lambda.
    return lxio_read_arrays(
        handle, filename, read_failed,
        [&](void* p, void* c, void* v) { return read(handle, p, c, v); },
        [&] { return valid(*ptr, *col); }, a_ptr, a_col, a_val);
}
} // namespace

template <typename ValueType, typename IndexType, typename PointerType>
bool read_matrix_csr_lattixio(int64_t& nrow, int64_t& ncol, int64_t& nnz, PointerType** ptr,
                              IndexType** col, ValueType** val, const char* filename)
{
    // The check uses nrow, ncol and nnz by reference, so it sees the sizes that
    // read_compressed_rows has stored by the time it runs.
    return read_compressed_rows(nrow, ncol, nnz, ptr, col, val, filename,
                                "ReadFileLXIO: lattixiox_read_metadata_sparse_csx failed",
                                "ReadFileLXIO: lattixiox_read_sparse_csx failed",
                                lattixiox_read_metadata_sparse_csx, lattixiox_read_sparse_csx,
                                [&](const PointerType* p, const IndexType* c)
                                { return valid_csr(nrow, ncol, nnz, p, c); });
}

// MCSR: the n diagonal values first (their columns unused), then the
// off-diagonal entries at row_offset[i] .. row_offset[i + 1] - 1, row_offset[0] = n.
// A matrix without entries holds no diagonal either: any size, offsets all 0.
template <typename ValueType, typename IndexType, typename PointerType>
bool read_matrix_mcsr_lattixio(int64_t& nrow, int64_t& ncol, int64_t& nnz, PointerType** ptr,
                               IndexType** col, ValueType** val, const char* filename)
{
    return read_compressed_rows(nrow, ncol, nnz, ptr, col, val, filename,
                                "ReadFileLXIO: lattixiox_read_metadata_sparse_mcsx failed",
                                "ReadFileLXIO: lattixiox_read_sparse_mcsx failed",
                                lattixiox_read_metadata_sparse_mcsx, lattixiox_read_sparse_mcsx,
                                [&](const PointerType* p, const IndexType* c)
                                {
                                    // Handled first because the rules below would require nnz to
                                    // be at least nrow, and an empty matrix of nonzero size would
                                    // fail them.
                                    if(nnz == 0)
                                    {
                                        return std::all_of(p, p + nrow + 1, [](PointerType o)
                                                           { return o == 0; });
                                    }
                                    // valid_csr does not fit here, as the offsets start behind the
                                    // diagonal. A 3 x 3 matrix with two off-diagonal entries has
                                    // nnz = 5 and, for instance, offsets 3 4 4 5: the first equals
                                    // nrow and the last equals nnz.
                                    if(nrow != ncol || nnz < nrow ||
                                       static_cast<int64_t>(p[0]) != nrow ||
                                       static_cast<int64_t>(p[nrow]) != nnz)
                                    {
                                        return false;
                                    }
                                    for(int64_t i = 0; i < nrow; ++i)
                                    {
                                        if(p[i] > p[i + 1])
                                        {
                                            return false;
                                        }
                                    }
                                    // Skips the first nrow column slots, which belong to the
                                    // diagonal and may hold anything. The subtraction cannot go
                                    // negative after the nnz < nrow test above.
                                    return in_range(nnz - nrow, c + nrow, ncol, no_padding);
                                });
}

template <typename ValueType, typename IndexType, typename PointerType>
bool write_matrix_csr_lattixio(int64_t nrow, int64_t ncol, int64_t nnz, const PointerType* ptr,
                               const IndexType* col, const ValueType* val, const char* filename)
{
    // The type tags describe the host arrays as they are, so nothing is converted on writing, and
    // a reader with the same types takes the direct path. The last argument gives the object its
    // name through a "%s" format.
    return lxio_write("write_matrix_csr_lattixio", filename,
                      [&](lattixio_handle h)
                      {
                          return lattixio_write_sparse_csx(
                              h, lattixio_direction_row, nrow, ncol, nnz,
                              type2lattixio_type<PointerType>(), ptr,
                              type2lattixio_type<IndexType>(), col, type2lattixio_type<ValueType>(),
                              val, lattixio_index_base_zero, "%s", filename);
                      });
}

template <typename ValueType, typename IndexType, typename PointerType>
bool write_matrix_mcsr_lattixio(int64_t nrow, int64_t ncol, int64_t nnz, const PointerType* ptr,
                                const IndexType* col, const ValueType* val, const char* filename)
{
    // Expects the arrays already in the layout that read_matrix_mcsr_lattixio checks, with the
    // diagonal in front; they are passed on without a test.
    return lxio_write("write_matrix_mcsr_lattixio", filename,
                      [&](lattixio_handle h)
                      {
                          return lattixio_write_sparse_mcsx(
                              h, lattixio_direction_row, nrow, ncol, nnz,
                              type2lattixio_type<PointerType>(), ptr,
                              type2lattixio_type<IndexType>(), col, type2lattixio_type<ValueType>(),
                              val, lattixio_index_base_zero, "%s", filename);
                      });
}

// Reads the container's general block format, which allows different row and column block sizes,
// and accepts only the subset the host can hold. The sizes count blocks and not scalar rows. Size
// arguments may be set even when the result is false.
template <typename ValueType, typename IndexType, typename PointerType>
bool read_matrix_bcsr_lattixio(int64_t& nrowb, int64_t& ncolb, int64_t& nnzb, int64_t& block_dim,
                               PointerType** ptr, IndexType** col, ValueType** val,
                               const char* filename)
{
    lattixio_handle handle = lxio_open_read(filename);
    if(handle == nullptr)
    {
        return false;
    }

    lattixio_direction dir, dirb;
    uint64_t mb = 0, nb = 0, kb = 0, rbd = 0, cbd = 0;
    lattixio_type ptr_type, ind_type, val_type;
    lattixio_index_base base;
    if(lattixiox_read_metadata_sparse_gebsx(handle, &dir, &dirb, &mb, &nb, &kb, &rbd, &cbd,
                                            &ptr_type, &ind_type, &val_type,
                                            &base) != lattixio_status_success ||
       !zero_based(base))
    {
        return refuse(handle, "ReadFileLXIO: lattixiox_read_metadata_sparse_gebsx failed");
    }
    // Both directions must be by row: dir orders the blocks within the matrix, dirb the values
    // within each block. A different order in either would put values in the wrong places without
    // any index being out of range.
    if(dir != lattixio_direction_row || dirb != lattixio_direction_row)
    {
        return refuse(handle, "ReadFileLXIO: the matrix is stored with a GEBSC format.");
    }
    // The host keeps a single block_dim, so blocks of unequal sides cannot be described.
    if(rbd != cbd)
    {
        return refuse(handle, "ReadFileLXIO: the matrix BSR blocks are not squared.");
    }
    if(!within(rbd, int_max,
               "ReadFileLXIO: row_block_dim from file exceeds int limit, row_block_dim = "))
    {
        return refuse(handle, nullptr);
    }
    block_dim = static_cast<int64_t>(rbd);
    int64_t nval = 0;
    if(!take(mb, "ReadFileLXIO: nrowb from file exceeds int64_t limit, nrowb = ", nrowb) ||
       !take(nb, "ReadFileLXIO: ncolb from file exceeds int64_t limit, ncolb = ", ncolb) ||
       !take(kb, "ReadFileLXIO: nnzb from file exceeds int64_t limit, nnzb = ", nnzb) ||
       !within(kb, std::numeric_limits<PointerType>::max(),
               "ReadFileLXIO: nnzb exceeds PointerType limit, nnzb = ") ||
       !within(nb, int_max, "ReadFileLXIO: ncolb exceeds PointerType limit, ncolb = ") ||
       !within(mb, int_max, "ReadFileLXIO: nrowb exceeds PointerType limit, nrowb = "))
    {
        return refuse(handle, nullptr);
    }
    // The number of scalar values, built in two checked steps: 10 blocks of dimension 3 give 30
    // and then 90. block_dim is within int here, but nnzb may be far larger with 64-bit offsets,
    // so the product can overflow.
    if(!mul_ok(nnzb, block_dim, &nval) || !mul_ok(nval, block_dim, &nval))
    {
        return refuse(handle, "ReadFileLXIO: nnzb * block_dim * block_dim exceeds int64_t limit");
    }

    lxio_array<PointerType> a_ptr{ptr, nrowb + 1, ptr_type, nullptr};
    lxio_array<IndexType> a_col{col, nnzb, ind_type, nullptr};
    lxio_array<ValueType> a_val{val, nval, val_type, nullptr};
    // The index check works in block units, so nnzb and not nval is the count that the last offset
    // must match.
    return lxio_read_arrays(
        handle, filename, "ReadFileLXIO: lattixiox_read_sparse_gebsx failed",
        [&](void* p, void* c, void* v) { return lattixiox_read_sparse_gebsx(handle, p, c, v); },
        [&] { return valid_csr(nrowb, ncolb, nnzb, *ptr, *col); }, a_ptr, a_col, a_val);
}

template <typename ValueType, typename IndexType, typename PointerType>
bool write_matrix_bcsr_lattixio(int64_t nrowb, int64_t ncolb, int64_t nnzb, int64_t block_dim,
                                const PointerType* ptr, const IndexType* col, const ValueType* val,
                                const char* filename)
{
    // Passes block_dim for both block sides and the row direction twice, the only combination the
    // reader above accepts.
    return lxio_write("write_matrix_bcsr_lattixio", filename,
                      [&](lattixio_handle h)
                      {
                          return lattixio_write_sparse_gebsx(
                              h, lattixio_direction_row, lattixio_direction_row, nrowb, ncolb, nnzb,
                              block_dim, block_dim, type2lattixio_type<PointerType>(), ptr,
                              type2lattixio_type<IndexType>(), col, type2lattixio_type<ValueType>(),
                              val, lattixio_index_base_zero, "%s", filename);
                      });
}

// Loads row, column and value of each entry as three arrays of equal length. There are no offsets
// to limit nnz, so it only has to fit int64_t, while the dimensions are held to int.
template <typename ValueType, typename IndexType>
bool read_matrix_coo_lattixio(int64_t& nrow, int64_t& ncol, int64_t& nnz, IndexType** row,
                              IndexType** col, ValueType** val, const char* filename)
{
    lattixio_handle handle = lxio_open_read(filename);
    if(handle == nullptr)
    {
        return false;
    }

    uint64_t m = 0, n = 0, k = 0;
    lattixio_type row_type, col_type, val_type;
    lattixio_index_base base;
    if(lattixiox_read_metadata_sparse_coo(handle, &m, &n, &k, &row_type, &col_type, &val_type,
                                          &base) != lattixio_status_success ||
       !zero_based(base))
    {
        return refuse(handle, "ReadFileLXIO: lattixiox_read_metadata_sparse_coo failed");
    }
    if(!take(m, "ReadFileLXIO: nrow from file exceeds int64_t limit, nrow = ", nrow) ||
       !take(n, "ReadFileLXIO: ncol from file exceeds int64_t limit, ncol = ", ncol) ||
       !take(k, "ReadFileLXIO: nnz from file exceeds int64_t limit, nnz = ", nnz) ||
       !within(n, int_max, "ReadFileLXIO: ncol exceeds PointerType limit, ncol = ") ||
       !within(m, int_max, "ReadFileLXIO: nrow exceeds PointerType limit, nrow = "))
    {
        return refuse(handle, nullptr);
    }

    // The file may store rows and columns in different integer types; each is converted to
    // IndexType on its own.
    lxio_array<IndexType> a_row{row, nnz, row_type, nullptr};
    lxio_array<IndexType> a_col{col, nnz, col_type, nullptr};
    lxio_array<ValueType> a_val{val, nnz, val_type, nullptr};
    // Both index arrays are checked against their own dimension, with no padding value allowed.
    // Sorting and repeated entries are not checked.
    return lxio_read_arrays(
        handle, filename, "ReadFileLXIO: lattixiox_read_sparse_coo failed",
        [&](void* r, void* c, void* v) { return lattixiox_read_sparse_coo(handle, r, c, v); },
        [&]
        { return in_range(nnz, *row, nrow, no_padding) && in_range(nnz, *col, ncol, no_padding); },
        a_row, a_col, a_val);
}

template <typename ValueType, typename IndexType>
bool write_matrix_coo_lattixio(int64_t nrow, int64_t ncol, int64_t nnz, const IndexType* row,
                               const IndexType* col, const ValueType* val, const char* filename)
{
    // Rows and columns share the host's one index type, so the same tag is given for both.
    return lxio_write("write_matrix_coo_lattixio", filename,
                      [&](lattixio_handle h)
                      {
                          return lattixio_write_sparse_coo(
                              h, nrow, ncol, nnz, type2lattixio_type<IndexType>(), row,
                              type2lattixio_type<IndexType>(), col, type2lattixio_type<ValueType>(),
                              val, lattixio_index_base_zero, "%s", filename);
                      });
}

// DIA: the host keeps one slot per row and diagonal (max(nrow, ncol) slots
// per diagonal, the tail unused), the file min(nrow, ncol) per diagonal; the
// two agree on every used slot only when nrow <= ncol.
template <typename ValueType, typename IndexType>
bool read_matrix_dia_lattixio(int64_t& nrow, int64_t& ncol, int64_t& nnz, int64_t& ndiag,
                              IndexType** offset, ValueType** val, const char* filename)
{
    lattixio_handle handle = lxio_open_read(filename);
    if(handle == nullptr)
    {
        return false;
    }

    uint64_t m = 0, n = 0, d = 0;
    lattixio_type ind_type, val_type;
    lattixio_index_base base;
    if(lattixiox_read_metadata_sparse_dia(handle, &m, &n, &d, &ind_type, &val_type, &base) !=
           lattixio_status_success ||
       !zero_based(base))
    {
        return refuse(handle, "ReadFileLXIO: lattixiox_read_metadata_sparse_dia failed");
    }
    if(!take(m, "ReadFileLXIO: nrow from file exceeds int64_t limit, nrow = ", nrow) ||
       !take(n, "ReadFileLXIO: ncol from file exceeds int64_t limit, ncol = ", ncol) ||
       !take(d, "ReadFileLXIO: ndiag from file exceeds int64_t limit, ndiag = ", ndiag) ||
       !within(n, int_max, "ReadFileLXIO: ncol exceeds IndexType limit, ncol = ") ||
       !within(m, int_max, "ReadFileLXIO: nrow exceeds IndexType limit, nrow = ") ||
       !within(d, int_max, "ReadFileLXIO: ndiag exceeds IndexType limit, ndiag = "))
    {
        return refuse(handle, nullptr);
    }
    // Tested before the product below, which uses ncol as the larger dimension and is right only
    // if nrow does not exceed it.
    if(nrow > ncol)
    {
        return refuse(handle, "ReadFileLXIO: DIA values of a matrix with more rows than columns "
                              "are not stored in full");
    }
    nnz = ncol * ndiag; // the host's slot count; below 2^62

    lxio_array<IndexType> a_off{offset, ndiag, ind_type, nullptr};
    // The file holds nrow values per diagonal and the host ncol, so the capacity is given
    // separately. A 3 x 5 matrix with 2 diagonals has 6 stored values in 10 host slots, and the
    // last 4 are set to zero.
    lxio_array<ValueType> a_val{val, nrow * ndiag, val_type, nullptr, nnz};
    return lxio_read_arrays(
        handle, filename, "ReadFileLXIO: lattixiox_read_sparse_dia failed",
        [&](void* o, void* v) { return lattixiox_read_sparse_dia(handle, o, v); },
        [&]
        {
            // Offsets of diagonals that meet the matrix: -nrow < offset < ncol.
            for(int64_t k = 0; k < ndiag; ++k)
            {
                // For 3 rows and 5 columns the offsets -2 to 4 pass. An offset outside that span
                // names a diagonal without a single element in the matrix. Repeated offsets are
                // not looked for.
                if(static_cast<int64_t>((*offset)[k]) <= -nrow ||
                   static_cast<int64_t>((*offset)[k]) >= ncol)
                {
                    return false;
                }
            }
            return true;
        },
        a_off, a_val);
}

template <typename ValueType, typename IndexType>
bool write_matrix_dia_lattixio(int64_t nrow, int64_t ncol, int64_t ndiag, const IndexType* offset,
                               const ValueType* val, const char* filename)
{
    // The file keeps min(nrow, ncol) values per diagonal: with more rows than
    // columns the host's slots would be cut.
    if(nrow > ncol)
    {
        // Refused before the file is opened for writing, so a file already there under this name
        // is not touched.
        LOG_INFO("write_matrix_dia_lattixio: cannot write file " << filename);
        return false;
    }
    return lxio_write("write_matrix_dia_lattixio", filename,
                      [&](lattixio_handle h)
                      {
                          return lattixio_write_sparse_dia(
                              h, nrow, ncol, ndiag, type2lattixio_type<IndexType>(), offset,
                              type2lattixio_type<ValueType>(), val, lattixio_index_base_zero, "%s",
                              filename);
                      });
}

// Loads a fixed number of slots per row, width, as two arrays. nnz is set to the number of slots,
// padding included, and not to the number of real entries.
template <typename ValueType, typename IndexType>
bool read_matrix_ell_lattixio(int64_t& nrow, int64_t& ncol, int64_t& nnz, int64_t& width,
                              IndexType** col, ValueType** val, const char* filename)
{
    lattixio_handle handle = lxio_open_read(filename);
    if(handle == nullptr)
    {
        return false;
    }

    uint64_t m = 0, n = 0, w = 0;
    lattixio_type ind_type, val_type;
    lattixio_index_base base;
    if(lattixiox_read_metadata_sparse_ell(handle, &m, &n, &w, &ind_type, &val_type, &base) !=
           lattixio_status_success ||
       !zero_based(base))
    {
        return refuse(handle, "ReadFileLXIO: lattixiox_read_metadata_sparse_ell failed");
    }
    if(!take(m, "ReadFileLXIO: nrow from file exceeds int64_t limit, nrow = ", nrow) ||
       !take(n, "ReadFileLXIO: ncol from file exceeds int64_t limit, ncol = ", ncol) ||
       !take(w, "ReadFileLXIO: width from file exceeds int64_t limit, width = ", width) ||
       !within(w, int_max, "ReadFileLXIO: width exceeds IndexType limit, width = ") ||
       !within(n, int_max, "ReadFileLXIO: ncol exceeds IndexType limit, ncol = ") ||
       !within(m, int_max, "ReadFileLXIO: nrow exceeds IndexType limit, nrow = "))
    {
        return refuse(handle, nullptr);
    }
    nnz = width * nrow; // both below 2^31

    lxio_array<IndexType> a_col{col, nnz, ind_type, nullptr};
    lxio_array<ValueType> a_val{val, nnz, val_type, nullptr};
    // Unlike the COO check, this one accepts -1 as a column, because rows shorter than width are
    // filled up with it.
    return lxio_read_arrays(
        handle, filename, "ReadFileLXIO: lattixiox_read_sparse_ell failed",
        [&](void* c, void* v) { return lattixiox_read_sparse_ell(handle, c, v); },
        [&] { return in_range(nnz, *col, ncol, ell_padding); }, a_col, a_val);
}

template <typename ValueType, typename IndexType>
bool write_matrix_ell_lattixio(int64_t nrow, int64_t ncol, int64_t width, const IndexType* col,
                               const ValueType* val, const char* filename)
{
    // The slot count is not passed, since the library gets nrow and width. The arrays must
    // therefore hold width * nrow elements, with unused columns set to -1 if the file is to pass
    // the reader's check.
    return lxio_write("write_matrix_ell_lattixio", filename,
                      [&](lattixio_handle h)
                      {
                          return lattixio_write_sparse_ell(
                              h, nrow, ncol, width, type2lattixio_type<IndexType>(), col,
                              type2lattixio_type<ValueType>(), val, lattixio_index_base_zero, "%s",
                              filename);
                      });
}

// Reads a matrix split into an ELL part, with a fixed width per row, and a COO part for further
// entries. Each part has its own index types, value type and index base in the metadata, and both
// bases must be zero. nnz becomes the COO entries plus all ELL slots, padding included.
template <typename ValueType, typename IndexType>
bool read_matrix_hyb_lattixio(int64_t& nrow, int64_t& ncol, int64_t& nnz, int64_t& coo_nnz,
                              IndexType** coo_row, IndexType** coo_col, ValueType** coo_val,
                              int64_t& ell_nnz, int64_t& ell_width, IndexType** ell_col,
                              ValueType** ell_val, const char* filename)
{
    lattixio_handle handle = lxio_open_read(filename);
    if(handle == nullptr)
    {
        return false;
    }

    uint64_t m = 0, n = 0, k = 0, w = 0;
    lattixio_type row_type, col_type, cval_type, ind_type, eval_type;
    lattixio_index_base coo_base, ell_base;
    if(lattixiox_read_metadata_sparse_hyb(handle, &m, &n, &k, &row_type, &col_type, &cval_type,
                                          &coo_base, &w, &ind_type, &eval_type,
                                          &ell_base) != lattixio_status_success ||
       !zero_based(coo_base) || !zero_based(ell_base))
    {
        return refuse(handle, "ReadFileLXIO: lattixiox_read_metadata_sparse_hyb failed");
    }
    if(!take(m, "ReadFileLXIO: nrow from file exceeds int64_t limit, nrow = ", nrow) ||
       !take(n, "ReadFileLXIO: ncol from file exceeds int64_t limit, ncol = ", ncol) ||
       !take(k, "ReadFileLXIO: coo_nnz from file exceeds int64_t limit, coo_nnz = ", coo_nnz) ||
       !take(w,
             "ReadFileLXIO: ell_width from file exceeds int64_t limit, ell_width = ", ell_width) ||
       !within(n, int_max, "ReadFileLXIO: ncol exceeds IndexType limit, ncol = ") ||
       !within(m, int_max, "ReadFileLXIO: nrow exceeds IndexType limit, nrow = ") ||
       !within(w, int_max, "ReadFileLXIO: ell_width exceeds IndexType limit, ell_width = "))
    {
        return refuse(handle, nullptr);
    }
    // The sum in unsigned arithmetic: it is printed as the signed value left.
    ell_nnz = ell_width * nrow;
    // Both terms are non-negative and below 2^63, so their unsigned sum cannot wrap and can be
    // compared with the limit; a signed sum could overflow, which is undefined.
    const uint64_t sum = static_cast<uint64_t>(ell_nnz) + static_cast<uint64_t>(coo_nnz);
    nnz = static_cast<int64_t>(sum);
    if(sum > static_cast<uint64_t>(int64_max))
    {
        LOG_INFO("ReadFileLXIO: nnz exceeds int64_t limits, nnz = " << nnz);
        return refuse(handle, nullptr);
    }

    // The order of these five, COO row, column, value and then ELL column, value, must match both
    // the parameters of the read lambda and the argument list at the end of the call.
    lxio_array<IndexType> a_row{coo_row, coo_nnz, row_type, nullptr};
    lxio_array<IndexType> a_col{coo_col, coo_nnz, col_type, nullptr};
    lxio_array<ValueType> a_cval{coo_val, coo_nnz, cval_type, nullptr};
    lxio_array<IndexType> a_ecol{ell_col, ell_nnz, ind_type, nullptr};
    lxio_array<ValueType> a_eval{ell_val, ell_nnz, eval_type, nullptr};
    return lxio_read_arrays(
        handle, filename, "ReadFileLXIO: lattixiox_read_sparse_hyb failed",
        [&](void* r, void* c, void* v, void* ec, void* ev)
        { return lattixiox_read_sparse_hyb(handle, r, c, v, ec, ev); },
        [&]
        {
            // Only the ELL columns may contain the padding index; a -1 in the COO part is a bad
            // entry and makes the whole read fail.
            return in_range(coo_nnz, *coo_row, nrow, no_padding) &&
                   in_range(coo_nnz, *coo_col, ncol, no_padding) &&
                   in_range(ell_nnz, *ell_col, ncol, ell_padding);
        },
        a_row, a_col, a_cval, a_ecol, a_eval);
}

template <typename ValueType, typename IndexType>
bool write_matrix_hyb_lattixio(int64_t nrow, int64_t ncol, int64_t coo_nnz,
                               const IndexType* coo_row, const IndexType* coo_col,
                               const ValueType* coo_val, int64_t ell_width,
                               const IndexType* ell_col, const ValueType* ell_val,
                               const char* filename)
{
    // All index arrays share one host type and all value arrays another, so two tags describe the
    // five arrays.
    constexpr lattixio_type I = type2lattixio_type<IndexType>();
    constexpr lattixio_type V = type2lattixio_type<ValueType>();
    return lxio_write("write_matrix_hyb_lattixio", filename,
                      [&](lattixio_handle h)
                      {
                          // Takes the COO arrays first and the ELL arrays second, each part
                          // followed or accompanied by its own index base, which is zero for both
                          // as the reader demands.
                          return lattixio_write_sparse_hyb(
                              h, nrow, ncol, coo_nnz, I, coo_row, I, coo_col, V, coo_val,
                              lattixio_index_base_zero, ell_width, I, ell_col, V, ell_val,
                              lattixio_index_base_zero, "%s", filename);
                      });
}

// Loads into a temporary row-major array through lxio_read_arrays and then rearranges it. nrow and
// ncol may already be set when the result is false, but *val is assigned only after the file has
// been read and closed.
template <typename ValueType>
bool read_matrix_dense_lattixio(int64_t& nrow, int64_t& ncol, ValueType** val, const char* filename)
{
    lattixio_handle handle = lxio_open_read(filename);
    if(handle == nullptr)
    {
        return false;
    }

    lattixio_order order;
    uint64_t m = 0, n = 0;
    lattixio_type val_type;
    if(lattixiox_read_metadata_dense_matrix(handle, &order, &m, &n, &val_type) !=
       lattixio_status_success)
    {
        return refuse(handle, "ReadFileLXIO: lattixiox_read_metadata_dense_matrix failed");
    }
    if(!take(m, "ReadFileLXIO: nrow from file exceeds int64_t limit, nrow = ", nrow) ||
       !take(n, "ReadFileLXIO: ncol from file exceeds int64_t limit, ncol = ", ncol))
    {
        return refuse(handle, nullptr);
    }
    // A column-major file is refused and not rearranged, since the loop at the end assumes rows of
    // length ncol.
    if(order != lattixio_order_row)
    {
        return refuse(handle, "ReadFileLXIO: order from file is not row-major");
    }
    // The host matrix counts rows and columns in int.
    if(!within(n, int_max, "ReadFileLXIO: ncol exceeds int limit, ncol = ") ||
       !within(m, int_max, "ReadFileLXIO: nrow exceeds int limit, nrow = "))
    {
        return refuse(handle, nullptr);
    }
    const int64_t count = nrow * ncol; // both below 2^31

    // Read row by row (leading dimension ncol), then transposed into the
    // column-major host array.
    ValueType* rows = nullptr;
    // Uses the local pointer as the host array, which starts as null so that an early failure has
    // nothing foreign to release. If the stored type differs, the values are converted before the
    // transposition.
    lxio_array<ValueType> a_val{&rows, count, val_type, nullptr};
    // A dense matrix has no indices to validate, so the check always succeeds. On failure rows has
    // already been released by the helper, and returning is enough.
    if(!lxio_read_arrays(
           handle, filename, "ReadFileLXIO: lattixiox_read_dense_matrix failed",
           [&](void* v)
           { return lattixiox_read_dense_matrix(handle, v, static_cast<uint64_t>(ncol)); },
           [] { return true; }, a_val))
    {
        return false;
    }
    allocate_host(count, val);
    // In a 2 x 3 matrix the element in row 0, column 1 moves from rows[0 * 3 + 1] = rows[1] to
    // (*val)[0 + 1 * 2], which is slot 2. Both arrays are held in memory until the loop is done.
    for(int64_t i = 0; i < nrow; ++i)
    {
        for(int64_t j = 0; j < ncol; ++j)
        {
            (*val)[i + j * nrow] = rows[i * ncol + j];
        }
    }
    free_host(&rows);
    return true;
}

template <typename ValueType>
bool write_matrix_dense_lattixio(int64_t nrow, int64_t ncol, const ValueType* val,
                                 const char* filename)
{
    // A row-major copy of the column-major host array.
    int64_t count = 0;
    ValueType* rows = nullptr;
    if(mul_ok(nrow, ncol, &count))
    {
        allocate_host(count, &rows);
        // The inverse of the loop in the reader: slot 2 of a 2 x 3 column-major array, row 0 and
        // column 1, goes to rows[1]. The file thus gets the row order that the reader insists on.
        for(int64_t i = 0; i < nrow; ++i)
        {
            for(int64_t j = 0; j < ncol; ++j)
            {
                rows[i * ncol + j] = val[i + j * nrow];
            }
        }
    }
    const bool ok = lxio_write("write_matrix_dense_lattixio", filename,
                               [&](lattixio_handle h)
                               {
                                   return lattixio_write_dense_matrix(
                                       h, lattixio_order_row, nrow, ncol,
                                       type2lattixio_type<ValueType>(), rows, ncol, "%s", filename);
                               });
    // Freed only after lxio_write has returned, because the callable uses the copy, and on success
    // and failure alike.
    free_host(&rows);
    return ok;
}

// Lists the definitions to generate for one value type V. The formats without offsets appear once
// with int indices; the two lines at the end add those with offsets for both offset widths. A
// function template added above must be entered here or in the macro below, or other units will
// fail to link.
#define VELQUIN_INSTANTIATE_FILES(V)                                                               \
    template bool mm_read_coordinate<V>(FILE*, mm_banner&, int&, int&, int64_t&, int**, int**,     \
                                        V**);                                                      \
    template bool read_matrix_mtx<V>(int&, int&, int64_t&, int**, int**, V**, const char*);        \
    template bool write_matrix_mtx<V>(int, int, int64_t, const int*, const int*, const V*,         \
                                      const char*);                                                \
    template bool read_matrix_coo_lattixio<V, int>(int64_t&, int64_t&, int64_t&, int**, int**,     \
                                                   V**, const char*);                              \
    template bool write_matrix_coo_lattixio<V, int>(int64_t, int64_t, int64_t, const int*,         \
                                                    const int*, const V*, const char*);            \
    template bool read_matrix_dia_lattixio<V, int>(int64_t&, int64_t&, int64_t&, int64_t&, int**,  \
                                                   V**, const char*);                              \
    template bool write_matrix_dia_lattixio<V, int>(int64_t, int64_t, int64_t, const int*,         \
                                                    const V*, const char*);                        \
    template bool read_matrix_ell_lattixio<V, int>(int64_t&, int64_t&, int64_t&, int64_t&, int**,  \
                                                   V**, const char*);                              \
    template bool write_matrix_ell_lattixio<V, int>(int64_t, int64_t, int64_t, const int*,         \
                                                    const V*, const char*);                        \
    template bool read_matrix_hyb_lattixio<V, int>(int64_t&, int64_t&, int64_t&, int64_t&, int**,  \
                                                   int**, V**, int64_t&, int64_t&, int**, V**,     \
                                                   const char*);                                   \
    template bool write_matrix_hyb_lattixio<V, int>(int64_t, int64_t, int64_t, const int*,         \
                                                    const int*, const V*, int64_t, const int*,     \
                                                    const V*, const char*);                        \
    template bool read_matrix_dense_lattixio<V>(int64_t&, int64_t&, V**, const char*);             \
    template bool write_matrix_dense_lattixio<V>(int64_t, int64_t, const V*, const char*);         \
    VELQUIN_INSTANTIATE_CSR_FILES(V, int32_t)                                                      \
    VELQUIN_INSTANTIATE_CSR_FILES(V, int64_t)

// May stand after the macro that uses it, because macro names are looked up only when the outer
// macro is expanded, and that happens further down.
#define VELQUIN_INSTANTIATE_CSR_FILES(V, P)                                                        \
    template bool read_matrix_csr<V, int, P>(int64_t&, int64_t&, int64_t&, P**, int**, V**,        \
                                             const char*);                                         \
    template bool write_matrix_csr<V, int, P>(int64_t, int64_t, int64_t, const P*, const int*,     \
                                              const V*, const char*);                              \
    template bool read_matrix_csr_lattixio<V, int, P>(int64_t&, int64_t&, int64_t&, P**, int**,    \
                                                      V**, const char*);                           \
    template bool write_matrix_csr_lattixio<V, int, P>(int64_t, int64_t, int64_t, const P*,        \
                                                       const int*, const V*, const char*);         \
    template bool read_matrix_mcsr_lattixio<V, int, P>(int64_t&, int64_t&, int64_t&, P**, int**,   \
                                                       V**, const char*);                          \
    template bool write_matrix_mcsr_lattixio<V, int, P>(int64_t, int64_t, int64_t, const P*,       \
                                                        const int*, const V*, const char*);        \
    template bool read_matrix_bcsr_lattixio<V, int, P>(int64_t&, int64_t&, int64_t&, int64_t&,     \
                                                       P**, int**, V**, const char*);              \
    template bool write_matrix_bcsr_lattixio<V, int, P>(                                           \
        int64_t, int64_t, int64_t, int64_t, const P*, const int*, const V*, const char*);

// Generates the definitions for the supported value types. A further type would also need to be
// covered by write_banner, write_value and stored_t, and the macros are removed afterwards so that
// their names do not leak.
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE_FILES)
#undef VELQUIN_INSTANTIATE_CSR_FILES
#undef VELQUIN_INSTANTIATE_FILES
} // namespace velquin
