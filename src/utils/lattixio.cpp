/*
 * Writes and reads a binary container: a 16-byte header, then objects in sequence, each a 512-byte
 * name, an 8-byte format code, 8-byte fields and the data. Sparse kinds share one writer and one
 * reader driven by layout_t tables; dense vectors and matrices have their own. The C functions
 * check arguments and pass the handle's stream to the lattixio namespace. A metadata read returns
 * to the start of its object, so that the data read can follow with buffers sized from it; a
 * successful data read stops at the next object.
 */
#include "utils/lattixio.hpp"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

// What an open container owns. After a failed open f may be null while the handle still exists and
// has to be closed. copy stays null unless the input was pulled into memory, and it must outlive
// f, which then reads from it.
struct _lattixio_handle
{
    lattixio::rwmode_t mode;
    std::string filename;
    FILE* f;
    char* copy; // the bytes of a stream that cannot be seeked, which f reads
};

namespace lattixio
{
namespace
{
// Part of the header, which is compared as a whole at open: a file written under another number is
// refused.
constexpr int container_version = 1;
// Also the limit for file names. The terminating zero is included, so 511 characters are the
// longest text that fits.
constexpr uint64_t name_bytes = 512;

// Runs a status-returning call; a failure is reported with this source
// position and returned from the enclosing routine.
#define LATTIXIO_CHECK(call)                                                                       \
    do                                                                                             \
    {                                                                                              \
        const lattixio_status check_status_ = (call);                                              \
        if(check_status_ != lattixio_status_success)                                               \
        {                                                                                          \
            std::fprintf(stderr, "LATTIXIO_CHECK FAILED, LINE %d FILE %s\n", __LINE__, __FILE__);  \
            return check_status_;                                                                  \
        }                                                                                          \
    } while(false)

// What a stored 8-byte field holds, and so how it is checked when read.
enum field_kind : uint8_t
{
    // Kept with all 64 bits and accepted with any value; the other kinds are enumerations with a
    // checked range.
    count_field,
    // Serves the matrix and block directions and also the storage order of a dense matrix, which
    // has the same two values.
    direction_field,
    type_field,
    base_field
};

// The scalar fields and array records of one sparse object kind. Records
// fall in up to two groups (the hybrid layout's COO and ELL parts), which the
// C writers check one after the other.
struct layout_t
{
    lattixio_format format;
    uint8_t nfields;
    // The kinds in file order. The block and hybrid layouts fill all 11 places, and the field
    // buffers of the readers have that same size, so a longer layout means enlarging those too.
    field_kind kinds[11];
    uint8_t nrecords;
    uint8_t record_type[5]; // index of the field holding each record's type
    // Where the second group starts, as an index into the fields and, below, into the records.
    // Layouts with a single group store their own field and record totals here, so the second
    // check then covers an empty range.
    uint8_t second_group_field;
    uint8_t second_group_record;
};

// One-letter names let each table below be read as the sequence of fields in the file.
constexpr field_kind C = count_field;
constexpr field_kind D = direction_field;
constexpr field_kind T = type_field;
constexpr field_kind B = base_field;

// Direction, rows, columns, entries, then the types of the pointer, index and value arrays and the
// index base. Records 0, 1 and 2 take their element types from fields 4, 5 and 6.
const layout_t csx_layout = {
    lattixio_format_sparse_csx, 8, {D, C, C, C, T, T, T, B}, 3, {4, 5, 6}, 8, 3};
// The same fields and records as above; the format code is what tells the two kinds apart in a
// file.
const layout_t mcsx_layout = {
    lattixio_format_sparse_mcsx, 8, {D, C, C, C, T, T, T, B}, 3, {4, 5, 6}, 8, 3};
// Two directions come first, then block rows, block columns, blocks and the two block dimensions,
// so the type fields start at 7 instead of 4.
const layout_t gebsx_layout = {
    lattixio_format_sparse_gebsx, 11, {D, D, C, C, C, C, C, T, T, T, B}, 3, {7, 8, 9}, 11, 3};
const layout_t coo_layout = {
    lattixio_format_sparse_coo, 7, {C, C, C, T, T, T, B}, 3, {3, 4, 5}, 7, 3};
// Field 2 is the number of diagonals here and the row width in the ELL table below. There are just
// two records, indices and values, typed by fields 3 and 4.
const layout_t dia_layout = {lattixio_format_sparse_dia, 6, {C, C, C, T, T, B}, 2, {3, 4}, 6, 2};
const layout_t ell_layout = {lattixio_format_sparse_ell, 6, {C, C, C, T, T, B}, 2, {3, 4}, 6, 2};
// Fields 0 to 6 and records 0 to 2 are the COO part; fields 7 to 10 (width, two types, base) and
// records 3 and 4 are the ELL part. The row count in field 0 is shared, so the ELL sizes need a
// field of the first group.
const layout_t hyb_layout = {
    lattixio_format_sparse_hyb, 11, {C, C, C, T, T, T, B, C, T, T, B}, 5, {3, 4, 5, 8, 9}, 7, 3};

// False on overflow, in which case *r holds the wrapped product and must not be used. The factors
// are passed by value, so r may point to one of them, as in mul(total, size, &total).
bool mul(uint64_t a, uint64_t b, uint64_t* r)
{
    return !__builtin_mul_overflow(a, b, r);
}

// The same contract as mul, for sums.
bool add(uint64_t a, uint64_t b, uint64_t* r)
{
    return !__builtin_add_overflow(a, b, r);
}

// Element counts of the records, from the scalar fields; false when a count
// cannot be represented.
bool record_counts(const layout_t& L, const uint64_t* f, uint64_t* counts)
{
    switch(L.format)
    {
    case lattixio_format_sparse_csx:
    case lattixio_format_sparse_mcsx:
        counts[1] = counts[2] = f[3];
        // The pointer array has one entry more than the compressed dimension. With m = 3, n = 5
        // and 7 entries the counts are 4, 7, 7 by rows and 6, 7, 7 by columns. The addition is
        // checked because a stored dimension may be the largest 64-bit value.
        return add(f[0] == lattixio_direction_row ? f[1] : f[2], 1, &counts[0]);
    case lattixio_format_sparse_gebsx:
        counts[1] = f[4];
        // Pointers and indices count blocks, values count the elements inside them: 4 blocks of 2
        // by 3 need 4 indices and 4 * 2 * 3 = 24 values. Both products are checked, since the
        // first may fit and the second not.
        return add(f[0] == lattixio_direction_row ? f[2] : f[3], 1, &counts[0]) &&
               mul(f[4], f[5], &counts[2]) && mul(counts[2], f[6], &counts[2]);
    case lattixio_format_sparse_coo:
        counts[0] = counts[1] = counts[2] = f[2];
        return true;
    case lattixio_format_sparse_dia:
        counts[0] = f[2];
        // Each diagonal is stored at the length of the shorter dimension: a 4 by 6 matrix with 3
        // diagonals has 3 offsets and 3 * 4 = 12 values.
        return mul(f[2], f[0] < f[1] ? f[0] : f[1], &counts[1]);
    case lattixio_format_sparse_ell:
        // Every row is stored at the full width, so 3 rows of width 4 give 12 indices and 12
        // values. The comma expression copies the count only once the product is known to fit.
        return mul(f[0], f[2], &counts[0]) && (counts[1] = counts[0], true);
    case lattixio_format_sparse_hyb:
        counts[0] = counts[1] = counts[2] = f[2];
        // The ELL part is sized like a plain ELL matrix, rows times width, independently of the
        // COO entry count above.
        return mul(f[0], f[7], &counts[3]) && (counts[4] = counts[3], true);
    // The dense kinds do not come through here; a format without a case has no known record sizes
    // and is refused.
    default:
        return false;
    }
}

// Checks a field value (the low 32 bits of an enumeration) against its kind.
// Both index bases are members: the writers store either, so both read back.
lattixio_status check_field(field_kind kind, uint64_t v)
{
    const uint64_t low = v & 0xffffffffu;
    switch(kind)
    {
    case count_field:
        return lattixio_status_success;
    case direction_field:
        return low < 2 ? lattixio_status_success : lattixio_status_invalid_value;
    case type_field:
        // Type codes run from 0 to 5, the range of the table in type_t::size; a new type has to
        // extend both, and the limit in check_group as well.
        return low < 6 ? lattixio_status_success : lattixio_status_invalid_value;
    case base_field:
        // Compared in full width, unlike the two kinds above: a value with a bit set in its upper
        // half fails here.
        if(v > 1)
        {
            std::fprintf(stderr, "convert out of bounds %llu, max is 1\n",
                         static_cast<unsigned long long>(v));
            return lattixio_status_invalid_value;
        }
        return lattixio_status_success;
    }
    // Reached only by a kind outside the enumeration, as every listed kind returns inside the
    // switch.
    return lattixio_status_invalid_value;
}

// Codes, enumerations and counts are all written as eight raw bytes in the byte order of the
// machine, so a file reads back correctly only on a machine with the same order.
lattixio_status fwrite_scalar(uint64_t scalar_, FILE* out_)
{
    return std::fwrite(&scalar_, sizeof(uint64_t), 1, out_) == 1
               ? lattixio_status_success
               : lattixio_status_invalid_file_operation;
}

lattixio_status fread_scalar(uint64_t* scalar_, FILE* in_)
{
    return std::fread(scalar_, sizeof(uint64_t), 1, in_) == 1
               ? lattixio_status_success
               : lattixio_status_invalid_file_operation;
}

// A stored field of the given kind; enumerations keep their low 32 bits.
lattixio_status fread_field(FILE* in_, field_kind kind, uint64_t* v)
{
    uint64_t s = 0;
    LATTIXIO_CHECK(fread_scalar(&s, in_));
    // Checked before *v is assigned, so a refused field leaves the caller's variable as it was.
    LATTIXIO_CHECK(check_field(kind, s));
    *v = kind == count_field ? s : (s & 0xffffffffu);
    return lattixio_status_success;
}

lattixio_status fread_format_code(FILE* in_, uint32_t* code)
{
    uint64_t s = 0;
    LATTIXIO_CHECK(fread_scalar(&s, in_));
    const uint64_t low = s & 0xffffffffu;
    // Tests only the range of the code. Whether it names the kind that the caller wants is left to
    // the caller, which compares it next.
    LATTIXIO_CHECK(low < 9 ? lattixio_status_success : lattixio_status_invalid_value);
    *code = static_cast<uint32_t>(low);
    return lattixio_status_success;
}

lattixio_status fread_data(FILE* in_, uint64_t size_, uint64_t nmemb_, void* data_)
{
    // An empty array may come with a null pointer, as nothing is touched. The test also keeps a
    // zero size away from fread, which would return 0 and look like a short read.
    if(nmemb_ == 0 || size_ == 0)
    {
        return lattixio_status_success;
    }
    // A short read is a failure, even if part of the buffer has been filled by then.
    return std::fread(data_, size_, nmemb_, in_) == nmemb_ ? lattixio_status_success
                                                           : lattixio_status_invalid_file_operation;
}

lattixio_status fwrite_data(FILE* out_, uint64_t size_, uint64_t nmemb_, const void* data_)
{
    // As in fread_data: null is fine for an empty array, and fwrite with a zero size would report
    // 0 elements and be taken for an error.
    if(nmemb_ == 0 || size_ == 0)
    {
        return lattixio_status_success;
    }
    return std::fwrite(data_, size_, nmemb_, out_) == nmemb_
               ? lattixio_status_success
               : lattixio_status_invalid_file_operation;
}

lattixio_status fwrite_array(FILE* out_, uint64_t size_, uint64_t nmemb_, const void* data_)
{
    // Element size and count go in front of the data, so the reader can compare both with the
    // metadata: 7 elements of 4 bytes take 8 + 8 + 28 = 44 bytes.
    LATTIXIO_CHECK(fwrite_scalar(size_, out_));
    LATTIXIO_CHECK(fwrite_scalar(nmemb_, out_));
    return fwrite_data(out_, size_, nmemb_, data_);
}

// One array record into a buffer sized from the metadata: a record whose
// element size or count differs from it is refused before anything is stored.
lattixio_status fread_array(FILE* in_, void* data_, uint64_t size_, uint64_t nmemb_)
{
    uint64_t size = 0;
    uint64_t nmemb = 0;
    LATTIXIO_CHECK(fread_scalar(&size, in_));
    LATTIXIO_CHECK(fread_scalar(&nmemb, in_));
    if(size != size_ || nmemb != nmemb_)
    {
        return lattixio_status_invalid_size;
    }
    return fread_data(in_, size, nmemb, data_);
}

// The 512-byte name field: the formatted name, zero-padded.
lattixio_status fwrite_name(FILE* out_, const char* name_, va_list args)
{
    // Cleared as a whole, because all 512 bytes are written: the rest after the text must be zeros
    // and not leftover stack contents.
    char buffer[name_bytes] = {};
    if(name_ == nullptr)
    {
        std::strcpy(buffer, "unknown");
    }
    else
    {
        // The name is a printf format, so a percent sign in a literal name has to be doubled.
        const int n = std::vsnprintf(buffer, name_bytes, name_, args);
        // vsnprintf returns the length of the whole text, cut or not: 511 characters pass and 512
        // are refused. A name is never stored shortened.
        if(n < 0 || static_cast<uint64_t>(n) >= name_bytes)
        {
            std::fprintf(stderr,
                         "the name of the object to save is too long and would be truncated. \n");
            return lattixio_status_invalid_value;
        }
    }
    return std::fwrite(buffer, 1, name_bytes, out_) == name_bytes
               ? lattixio_status_success
               : lattixio_status_invalid_file_operation;
}

lattixio_status skip_name(FILE* in_, long* start)
{
    *start = std::ftell(in_);
    // Seeking past the end of a regular file is no error, so a missing object shows up when its
    // format code is read, not here. *start lets a metadata reader come back to the beginning of
    // the object.
    if(*start < 0 || std::fseek(in_, static_cast<long>(name_bytes), SEEK_CUR) != 0)
    {
        return lattixio_status_invalid_file_operation;
    }
    return lattixio_status_success;
}

lattixio_status seek_to(FILE* in_, long pos)
{
    return std::fseek(in_, pos, SEEK_SET) == 0 ? lattixio_status_success
                                               : lattixio_status_invalid_file_operation;
}

// The bytes from the position to the end of the stream; false when it cannot
// be measured.
bool bytes_to_end(FILE* f, uint64_t* bytes)
{
    const long here = std::ftell(f);
    // Measured by going to the end and back; on success the position is where it was, so callers
    // can ask between two reads.
    if(here < 0 || std::fseek(f, 0, SEEK_END) != 0)
    {
        return false;
    }
    const long last = std::ftell(f);
    if(std::fseek(f, here, SEEK_SET) != 0 || last < here)
    {
        return false;
    }
    *bytes = static_cast<uint64_t>(last - here);
    return true;
}

// Whether the stream still holds at least this many bytes: what a reader
// allocates from stored counts is bounded by the file, never by the counts.
bool fits_in_stream(FILE* f, uint64_t bytes)
{
    uint64_t left = 0;
    // A stream that cannot be measured counts as too short, so no allocation is made on its word.
    return bytes_to_end(f, &left) && bytes <= left;
}

void make_header(char header[16])
{
    // The text takes 10 of the 16 bytes. The zeros after it are part of the format, since open
    // compares the entire header.
    std::memset(header, 0, 16);
    std::snprintf(header, 16, "LATTIXIO.%d", container_version);
}

uint64_t word(const char* bytes)
{
    // Copied byte by byte because the header is a char array, which need not be aligned for an
    // 8-byte load.
    uint64_t w = 0;
    std::memcpy(&w, bytes, sizeof(w));
    return w;
}

// ---------------------------------------------------------------------------
// Sparse objects, driven by their layout

lattixio_status fwrite_sparse(FILE* out_, const layout_t& L, const uint64_t* fields,
                              const void* const* arrays, const char* name_, va_list args)
{
    uint64_t counts[5] = {};
    uint64_t bytes = 0;
    // All sizes are worked out before the first byte is written, so an object that cannot be
    // represented leaves the file as it was.
    if(!record_counts(L, fields, counts))
    {
        return lattixio_status_invalid_size;
    }
    for(int r = 0; r < L.nrecords; ++r)
    {
        // The product itself is not used; the loop only makes sure that each record's byte size
        // fits in 64 bits.
        if(!mul(counts[r], type_t(static_cast<lattixio_type>(fields[L.record_type[r]])).size(),
                &bytes))
        {
            return lattixio_status_invalid_size;
        }
    }

    // Returned without the position report of LATTIXIO_CHECK; a name that is too long has already
    // printed its own message.
    const lattixio_status name_status = fwrite_name(out_, name_, args);
    if(name_status != lattixio_status_success)
    {
        return name_status;
    }
    // Name, code, fields, records: the readers walk this exact order, and the fields have to be in
    // the order of L.kinds. There is no rollback, so a failure from here on leaves a partial
    // object in the file.
    LATTIXIO_CHECK(fwrite_scalar(L.format, out_));
    for(int i = 0; i < L.nfields; ++i)
    {
        LATTIXIO_CHECK(fwrite_scalar(fields[i], out_));
    }
    for(int r = 0; r < L.nrecords; ++r)
    {
        // The element size comes from the type field just written, so the record and the metadata
        // agree when they are compared on reading.
        const type_t t(static_cast<lattixio_type>(fields[L.record_type[r]]));
        LATTIXIO_CHECK(fwrite_array(out_, t.size(), counts[r], arrays[r]));
    }
    return lattixio_status_success;
}

// The format code and the fields of the object at the position. An object of
// another kind is refused: its fields would be read with the wrong meaning.
lattixio_status fread_fields(FILE* in_, const layout_t& L, uint64_t* fields)
{
    // Expects the position right after the name. On success it stands at the first record; on
    // failure it stays somewhere inside the object and fields may be partly filled.
    uint32_t code = 0;
    LATTIXIO_CHECK(fread_format_code(in_, &code));
    LATTIXIO_CHECK(code == static_cast<uint32_t>(L.format) ? lattixio_status_success
                                                           : lattixio_status_invalid_format);
    for(int i = 0; i < L.nfields; ++i)
    {
        LATTIXIO_CHECK(fread_field(in_, L.kinds[i], &fields[i]));
    }
    return lattixio_status_success;
}

lattixio_status fread_metadata_sparse(FILE* in_, const layout_t& L, uint64_t* fields)
{
    long start = 0;
    const lattixio_status s = skip_name(in_, &start);
    if(s != lattixio_status_success)
    {
        return s;
    }
    LATTIXIO_CHECK(fread_fields(in_, L, fields));
    // Back to the name, so that fread_sparse or a second metadata call can start from the same
    // place. A failed read returns earlier and does not restore the position.
    return seek_to(in_, start);
}

// The data reader reads the metadata again, rather than seeking over it, so
// that every record is checked against the buffers the caller sized from it.
lattixio_status fread_sparse(FILE* in_, const layout_t& L, void* const* arrays)
{
    // Filled by skip_name but not used further: the data reader moves forward and, on success,
    // ends at the start of the next object.
    long start = 0;
    const lattixio_status s = skip_name(in_, &start);
    if(s != lattixio_status_success)
    {
        return s;
    }
    // Sized for the largest layouts, 11 fields and 5 records, so any table in this source fits.
    uint64_t fields[11] = {};
    uint64_t counts[5] = {};
    LATTIXIO_CHECK(fread_fields(in_, L, fields));
    LATTIXIO_CHECK(record_counts(L, fields, counts) ? lattixio_status_success
                                                    : lattixio_status_invalid_size);
    for(int r = 0; r < L.nrecords; ++r)
    {
        const type_t t(static_cast<lattixio_type>(fields[L.record_type[r]]));
        // arrays[r] must have room for counts[r] elements of this type, which is what the metadata
        // promised; fread_array refuses a record that says otherwise. Records before a failing one
        // have already been stored.
        LATTIXIO_CHECK(fread_array(in_, arrays[r], t.size(), counts[r]));
    }
    return lattixio_status_success;
}

// ---------------------------------------------------------------------------
// Dense objects

lattixio_status fwrite_dense_vector(FILE* out_, type_t data_type_, uint64_t data_nmemb_,
                                    const void* data_, uint64_t data_inc_, const char* name_,
                                    va_list args)
{
    if(out_ == nullptr)
    {
        return lattixio_status_invalid_pointer;
    }
    if(data_type_.is_invalid())
    {
        return lattixio_status_invalid_value;
    }
    if(data_nmemb_ > 0 && data_ == nullptr)
    {
        return lattixio_status_invalid_pointer;
    }
    // Null data gets this far only for an empty vector, which must then come with an increment of
    // 0.
    if(data_ == nullptr && data_inc_ != 0)
    {
        return lattixio_status_invalid_size;
    }
    const uint64_t size = data_type_.size();
    uint64_t span = 0;
    // span becomes the byte offset of the last element, so the offsets in the loop below cannot
    // wrap: 4 elements of 8 bytes with increment 3 give (4 - 1) * 3 * 8 = 72. An empty vector is
    // skipped, as 0 - 1 would wrap.
    if(data_nmemb_ > 0 && (!mul(data_nmemb_ - 1, data_inc_, &span) || !mul(span, size, &span)))
    {
        return lattixio_status_invalid_size;
    }

    const lattixio_status name_status = fwrite_name(out_, name_, args);
    if(name_status != lattixio_status_success)
    {
        return name_status;
    }
    // Exactly three scalars follow the name; fread_dense_vector skips them by that count, so a
    // further field here needs a change there.
    LATTIXIO_CHECK(fwrite_scalar(lattixio_format_dense_vector, out_));
    LATTIXIO_CHECK(fwrite_scalar(data_type_.value, out_));
    LATTIXIO_CHECK(fwrite_scalar(data_nmemb_, out_));
    if(data_inc_ == 1)
    {
        return fwrite_data(out_, size, data_nmemb_, data_);
    }
    const char* bytes = static_cast<const char*>(data_);
    // Elements are gathered one at a time and stored without gaps. The increment is not recorded,
    // and a reader may choose another one.
    for(uint64_t i = 0; i < data_nmemb_; ++i)
    {
        const lattixio_status s = fwrite_data(out_, size, 1, bytes + i * data_inc_ * size);
        if(s != lattixio_status_success)
        {
            return s;
        }
    }
    return lattixio_status_success;
}

// Reads code, type and count behind the name, then returns to the start of the object for
// fread_dense_vector. The count is passed on as stored, so whoever allocates from it has to
// compare it with the bytes left.
lattixio_status fread_metadata_dense_vector(FILE* in_, type_t* type_, uint64_t* nmemb_)
{
    if(in_ == nullptr || type_ == nullptr || nmemb_ == nullptr)
    {
        return lattixio_status_invalid_pointer;
    }
    long start = 0;
    const lattixio_status s = skip_name(in_, &start);
    if(s != lattixio_status_success)
    {
        return s;
    }
    uint32_t code = 0;
    LATTIXIO_CHECK(fread_format_code(in_, &code));
    if(code != lattixio_format_dense_vector)
    {
        std::fprintf(stderr, " wrong format, not flagged as a dense_vector. \n");
        return lattixio_status_invalid_format;
    }
    uint64_t t = 0;
    LATTIXIO_CHECK(fread_field(in_, type_field, &t));
    type_->value = static_cast<uint32_t>(t);
    LATTIXIO_CHECK(fread_scalar(nmemb_, in_));
    return seek_to(in_, start);
}

// The caller sized data_ from the metadata: count elements, inc_ apart.
lattixio_status fread_dense_vector(FILE* in_, void* data_, uint64_t inc_)
{
    type_t type;
    uint64_t nmemb = 0;
    LATTIXIO_CHECK(fread_metadata_dense_vector(in_, &type, &nmemb));
    // The metadata call came back to the start, so the name and its three scalars are stepped
    // over: 512 + 3 * 8 = 536 bytes.
    if(std::fseek(in_, static_cast<long>(name_bytes + 3 * sizeof(uint64_t)), SEEK_CUR) != 0)
    {
        return lattixio_status_invalid_file_operation;
    }
    const uint64_t size = type.size();
    // Packed data goes straight into the caller's buffer, without the temporary one below.
    if(inc_ == 1)
    {
        return fread_data(in_, size, nmemb, data_);
    }
    uint64_t bytes = 0;
    // The temporary buffer is sized from a stored count, hence the comparison with the rest of the
    // stream before malloc.
    if(!mul(nmemb, size, &bytes) || !fits_in_stream(in_, bytes))
    {
        return lattixio_status_invalid_size;
    }
    // An empty vector ends here with the position already at the next object; malloc(0) may return
    // null, which would be mistaken for lack of memory.
    if(bytes == 0)
    {
        return lattixio_status_success;
    }
    char* buffer = static_cast<char*>(std::malloc(bytes));
    if(buffer == nullptr)
    {
        return lattixio_status_invalid_memory;
    }
    // All elements are read before any is spread out, so with an increment other than 1 a short
    // file leaves data_ unchanged.
    const lattixio_status s = fread_data(in_, size, nmemb, buffer);
    if(s == lattixio_status_success)
    {
        char* out = static_cast<char*>(data_);
        for(uint64_t i = 0; i < nmemb; ++i)
        {
            // With 4-byte elements and increment 3, element 2 moves from byte 8 of the buffer to
            // byte 24 of the output. The elements in between are not written.
            std::memcpy(out + i * inc_ * size, buffer + i * size, size);
        }
    }
    // Freed before the status is examined, because LATTIXIO_CHECK returns on failure.
    std::free(buffer);
    LATTIXIO_CHECK(s);
    return lattixio_status_success;
}

lattixio_status fwrite_dense_matrix(FILE* out_, order_t order_, uint64_t m_, uint64_t n_,
                                    type_t data_type_, const void* data_, uint64_t data_ld_,
                                    const char* name_, va_list args)
{
    if(out_ == nullptr)
    {
        return lattixio_status_invalid_pointer;
    }
    if(order_.is_invalid() || data_type_.is_invalid())
    {
        return lattixio_status_invalid_value;
    }
    if(m_ > 0 && n_ > 0 && data_ == nullptr)
    {
        return lattixio_status_invalid_pointer;
    }
    const bool row = order_.value == lattixio_order_row;
    // Rows are the contiguous lines in row order and columns otherwise: a 3 by 5 matrix has 3
    // lines of 5 elements in row order and 5 lines of 3 in column order.
    const uint64_t len = row ? n_ : m_; // elements of one stored line
    const uint64_t lines = row ? m_ : n_;
    // With a smaller leading dimension neighbouring lines would overlap.
    if(data_ld_ < len)
    {
        return lattixio_status_invalid_size;
    }
    const uint64_t size = data_type_.size();
    uint64_t total = 0;
    // Bounds the full extent, padding included, so neither lines * len nor the byte offsets below
    // can wrap.
    if(!mul(lines, data_ld_, &total) || !mul(total, size, &total))
    {
        return lattixio_status_invalid_size;
    }

    const lattixio_status name_status = fwrite_name(out_, name_, args);
    if(name_status != lattixio_status_success)
    {
        return name_status;
    }
    LATTIXIO_CHECK(fwrite_scalar(lattixio_format_dense_matrix, out_));
    LATTIXIO_CHECK(fwrite_scalar(order_.value, out_));
    LATTIXIO_CHECK(fwrite_scalar(m_, out_));
    LATTIXIO_CHECK(fwrite_scalar(n_, out_));
    LATTIXIO_CHECK(fwrite_scalar(data_type_.value, out_));
    // Without padding the matrix is one block and is written in one call; the bytes in the file
    // are the same as those of the loop below.
    if(data_ld_ == len)
    {
        return fwrite_data(out_, size, lines * len, data_);
    }
    const char* bytes = static_cast<const char*>(data_);
    for(uint64_t i = 0; i < lines; ++i)
    {
        // Only the len elements of a line are stored. The padding and the leading dimension are
        // not, so the file does not depend on how the caller laid out the memory.
        const lattixio_status s = fwrite_data(out_, size, len, bytes + i * data_ld_ * size);
        if(s != lattixio_status_success)
        {
            return s;
        }
    }
    return lattixio_status_success;
}

lattixio_status fread_matrix_fields(FILE* in_, order_t* order_, uint64_t* m_, uint64_t* n_,
                                    type_t* type_)
{
    // Starts right after the name and must read in the order in which fwrite_dense_matrix writes:
    // code, order, rows, columns, type.
    uint32_t code = 0;
    LATTIXIO_CHECK(fread_format_code(in_, &code));
    if(code != lattixio_format_dense_matrix)
    {
        std::fprintf(stderr, " wrong format, not flagged as a dense matrix. \n");
        return lattixio_status_invalid_format;
    }
    uint64_t v = 0;
    LATTIXIO_CHECK(fread_field(in_, direction_field, &v));
    order_->value = static_cast<uint32_t>(v);
    LATTIXIO_CHECK(fread_scalar(m_, in_));
    LATTIXIO_CHECK(fread_scalar(n_, in_));
    LATTIXIO_CHECK(fread_field(in_, type_field, &v));
    type_->value = static_cast<uint32_t>(v);
    return lattixio_status_success;
}

lattixio_status fread_metadata_dense_matrix(FILE* in_, order_t* order_, uint64_t* m_, uint64_t* n_,
                                            type_t* type_)
{
    long start = 0;
    const lattixio_status s = skip_name(in_, &start);
    if(s != lattixio_status_success)
    {
        return s;
    }
    LATTIXIO_CHECK(fread_matrix_fields(in_, order_, m_, n_, type_));
    // Returns to the start of the object, as the metadata readers of the other kinds do, so
    // fread_dense_matrix can skip the name again.
    return seek_to(in_, start);
}

lattixio_status fread_dense_matrix(FILE* in_, void* data_, uint64_t ld_)
{
    long start = 0;
    const lattixio_status s = skip_name(in_, &start);
    if(s != lattixio_status_success)
    {
        return s;
    }
    order_t order;
    type_t type;
    uint64_t m = 0;
    uint64_t n = 0;
    LATTIXIO_CHECK(fread_matrix_fields(in_, &order, &m, &n, &type));
    const bool row = order.value == lattixio_order_row;
    const uint64_t len = row ? n : m;
    const uint64_t lines = row ? m : n;
    uint64_t total = 0;
    // The leading dimension is the caller's and need not be the one used for writing, but it has
    // to hold a stored line. The products are checked as in the writer, here because m and n come
    // from the file.
    if(ld_ < len || !mul(lines, ld_, &total) || !mul(total, type.size(), &total))
    {
        return lattixio_status_invalid_size;
    }
    const uint64_t size = type.size();
    if(ld_ == len)
    {
        LATTIXIO_CHECK(fread_data(in_, size, lines * len, data_));
        return lattixio_status_success;
    }
    char* bytes = static_cast<char*>(data_);
    for(uint64_t i = 0; i < lines; ++i)
    {
        LATTIXIO_CHECK(fread_data(in_, size, len, bytes + i * ld_ * size));
    }
    return lattixio_status_success;
}

// Every object is read by seeking over and back across its fields, which a
// stream that cannot be seeked (a pipe) does not allow: its bytes are copied
// into memory as they arrive, and read from there. The copy grows with the
// bytes, never with a count the stream claims.
lattixio_status read_from_memory(lattixio_handle handle)
{
    size_t size = 0;
    size_t capacity = 0;
    char* bytes = nullptr;
    while(true)
    {
        if(size == capacity)
        {
            // Starts at 64 KiB and doubles, so 150 KiB of input ends in a 256 KiB block after
            // three allocations.
            capacity = capacity == 0 ? size_t(1) << 16 : 2 * capacity;
            // Kept in a separate pointer: when realloc fails the old block is still valid and has
            // to be freed. On that path f is still the original stream and copy is null, which
            // close handles like any other handle.
            char* more = static_cast<char*>(std::realloc(bytes, capacity));
            if(more == nullptr)
            {
                std::free(bytes);
                return lattixio_status_invalid_memory;
            }
            bytes = more;
        }
        // A pipe may deliver less than was asked for, so a short read does not end the loop; a
        // read of nothing does.
        const size_t got = std::fread(bytes + size, 1, capacity - size, handle->f);
        size += got;
        if(got == 0)
        {
            break;
        }
    }
    // Asked before fclose, after which the stream must not be touched. It separates a read error
    // from a normal end, as both stop the loop.
    const bool failed = std::ferror(handle->f) != 0;
    std::fclose(handle->f);
    // Stored even if the next step fails, so that close releases the bytes in each case.
    handle->copy = bytes;
    // The new stream reads the bytes in place and can be seeked. Empty or failed input sets f to
    // null, which also keeps close from closing the original stream a second time.
    handle->f = failed || size == 0 ? nullptr : fmemopen(bytes, size, "rb");
    return handle->f != nullptr ? lattixio_status_success : lattixio_status_invalid_file_operation;
}

status_t open_v(lattixio_handle* p_handle_, rwmode_t mode, const char* filename, va_list args)
{
    char name[name_bytes];
    // The file name is a printf format too. A result that does not fit is refused, since a cut
    // name could open a different file; at that point no handle has been made and *p_handle_ is
    // unchanged.
    const int n = std::vsnprintf(name, name_bytes, filename, args);
    if(n < 0 || static_cast<uint64_t>(n) >= name_bytes)
    {
        std::fprintf(stderr, "string is too long and is truncated. \n");
        return lattixio_status_invalid_value;
    }

    // Handed out before the file is opened: after any later failure the caller holds a live handle
    // and must still close it.
    lattixio_handle handle = new _lattixio_handle{mode, name, nullptr, nullptr};
    *p_handle_ = handle;

    const bool write = mode.value == lattixio_rwmode_write;
    handle->f = std::fopen(name, write ? "wb" : "rb");
    if(handle->f == nullptr)
    {
        return lattixio_status_invalid_file;
    }
    // A seek by nothing tests whether the stream can be seeked at all. Only reading needs that, as
    // the writers go straight forward.
    if(!write && std::fseek(handle->f, 0, SEEK_CUR) != 0)
    {
        const lattixio_status copied = read_from_memory(handle);
        if(copied != lattixio_status_success)
        {
            return copied;
        }
    }

    char expected[16];
    make_header(expected);
    if(write)
    {
        return std::fwrite(expected, 1, 16, handle->f) == 16
                   ? lattixio_status_success
                   : lattixio_status_invalid_file_operation;
    }

    char found[16];
    if(std::fread(found, 1, 16, handle->f) != 16)
    {
        return lattixio_status_invalid_file_operation;
    }
    // All 16 bytes must match, the zero padding included. The two halves are then printed as
    // 64-bit numbers, which works even if the file holds no readable text there.
    if(std::memcmp(found, expected, 16) != 0)
    {
        std::fprintf(stderr, "incompatible lattixio version: \n");
        std::fprintf(stderr, "   expected      : %llu.%llu\n",
                     static_cast<unsigned long long>(word(expected)),
                     static_cast<unsigned long long>(word(expected + 8)));
        std::fprintf(stderr, "   from file     : %llu.%llu\n",
                     static_cast<unsigned long long>(word(found)),
                     static_cast<unsigned long long>(word(found + 8)));
        return lattixio_status_invalid_file;
    }
    return lattixio_status_success;
}
} // namespace

uint64_t type_t::size() const
{
    // Bytes per element, indexed by type code. A code past the table gives 0, which would make a
    // byte count look empty, so codes are checked before their size is used.
    static const uint64_t sizes[6] = {4, 8, 4, 8, 8, 16};
    return value < 6 ? sizes[value] : 0;
}

status_t open(lattixio_handle* p_handle_, rwmode_t mode, const char* filename, ...)
{
    va_list args;
    va_start(args, filename);
    // The variadic arguments cannot be forwarded directly, so this function and lattixio_open both
    // hand a va_list to open_v.
    const status_t s = open_v(p_handle_, mode, filename, args);
    va_end(args);
    return s;
}

status_t close(lattixio_handle handle_)
{
    lattixio_status s = lattixio_status_success;
    // fclose flushes what is still buffered, so a failed write may become visible only here and
    // the status of a written file should be looked at. The handle must not be null; the C
    // function tests that first.
    if(handle_->f != nullptr && std::fclose(handle_->f) != 0)
    {
        s = lattixio_status_invalid_file_operation;
    }
    // After fclose, because a stream over the memory copy reads from these bytes. The handle is
    // gone even if an error is returned, so it must not be closed again.
    std::free(handle_->copy);
    delete handle_;
    return s;
}

status_t fread_format(FILE* in_, format_t* format_)
{
    long start = 0;
    const lattixio_status s = skip_name(in_, &start);
    if(s != lattixio_status_success)
    {
        return s;
    }
    uint32_t code = 0;
    LATTIXIO_CHECK(fread_format_code(in_, &code));
    // The position returns to the start of the object, so a caller can look at the format first
    // and then choose the reader for it.
    LATTIXIO_CHECK(seek_to(in_, start));
    format_->value = code;
    return lattixio_status_success;
}

status_t bytes_left(lattixio_handle handle_, uint64_t* bytes_)
{
    // The C readers test the handle and the stream separately; this function reports both cases
    // with the same status.
    if(handle_ == nullptr || handle_->f == nullptr)
    {
        return lattixio_status_invalid_handle;
    }
    return bytes_to_end(handle_->f, bytes_) ? lattixio_status_success
                                            : lattixio_status_invalid_file_operation;
}

status_t fread_name(FILE* in_, char* name_)
{
    const long start = std::ftell(in_);
    // Reads the entire name field, so name_ needs room for 512 bytes whatever the length of the
    // text. On success the position goes back and the object can still be read.
    if(start < 0 || std::fread(name_, 1, name_bytes, in_) != name_bytes)
    {
        return lattixio_status_invalid_file_operation;
    }
    return seek_to(in_, start);
}
} // namespace lattixio

// ---------------------------------------------------------------------------
// The C interface: argument checks, one line per failed call, no status changed.

using namespace lattixio;

namespace
{
// Returns from the enclosing function on failure, so anything that must happen in either case,
// such as va_end, has to come before it.
#define LATTIXIO_CALL(call)                                                                        \
    do                                                                                             \
    {                                                                                              \
        const lattixio_status call_status_ = (call);                                               \
        if(call_status_ != lattixio_status_success)                                                \
        {                                                                                          \
            std::fputs("LATTIXIO_CHECK FAILED\n", stderr);                                         \
            return call_status_;                                                                   \
        }                                                                                          \
    } while(false)

// A handle that a failed open left without a stream.
#define LATTIXIO_NEED_STREAM(handle)                                                               \
    LATTIXIO_CALL((handle)->f != nullptr ? lattixio_status_success                                 \
                                         : lattixio_status_invalid_pointer)

// Taking const void* lets one call test pointers of different types, for instance the counts,
// types and arrays of a whole argument list.
bool all(std::initializer_list<const void*> pointers)
{
    for(const void* p : pointers)
    {
        if(p == nullptr)
        {
            return false;
        }
    }
    return true;
}

// Enumeration checks of fields [first, last), then the null-array checks of
// records [rfirst, rlast) whose counts are above 0.
lattixio_status check_group(const layout_t& L, const uint64_t* fields, const void* const* arrays,
                            int first, int last, int rfirst, int rlast)
{
    for(int i = first; i < last; ++i)
    {
        // Type codes go up to 5, directions and bases up to 1. Counts are skipped, as any value of
        // theirs is allowed.
        const uint64_t limit = L.kinds[i] == type_field ? 5 : 1;
        if(L.kinds[i] != count_field && fields[i] > limit)
        {
            return lattixio_status_invalid_value;
        }
    }
    uint64_t counts[5] = {};
    // Computed for the whole object even when one group is checked, as the ELL part of the hybrid
    // kind depends on the row count from the first group.
    if(!record_counts(L, fields, counts))
    {
        return lattixio_status_invalid_size;
    }
    for(int r = rfirst; r < rlast; ++r)
    {
        // A null array is accepted when its record is empty, which fwrite_data then skips without
        // touching it.
        if(counts[r] > 0 && arrays[r] == nullptr)
        {
            return lattixio_status_invalid_pointer;
        }
    }
    return lattixio_status_success;
}

lattixio_status c_write_sparse(lattixio_handle handle_, const layout_t& L, const uint64_t* fields,
                               const void* const* arrays, const char* name_, va_list args)
{
    if(handle_ == nullptr)
    {
        return lattixio_status_invalid_handle;
    }
    // For the hybrid kind a null COO array is thus reported before a wrong ELL type. The other
    // kinds are done after the first call, whose ranges cover everything they have.
    lattixio_status s =
        check_group(L, fields, arrays, 0, L.second_group_field, 0, L.second_group_record);
    if(s == lattixio_status_success)
    {
        s = check_group(L, fields, arrays, L.second_group_field, L.nfields, L.second_group_record,
                        L.nrecords);
    }
    if(s != lattixio_status_success)
    {
        return s;
    }
    // Argument errors above return silently; from here on a failure also prints a line.
    LATTIXIO_NEED_STREAM(handle_);
    LATTIXIO_CALL(fwrite_sparse(handle_->f, L, fields, arrays, name_, args));
    return lattixio_status_success;
}

lattixio_status c_read_metadata(lattixio_handle handle_, const layout_t& L, bool pointers,
                                uint64_t* fields)
{
    if(handle_ == nullptr)
    {
        return lattixio_status_invalid_handle;
    }
    // The caller has already run its output pointers through all(), but the handle is tested first
    // so that a null handle keeps its own status.
    if(!pointers)
    {
        return lattixio_status_invalid_pointer;
    }
    LATTIXIO_NEED_STREAM(handle_);
    LATTIXIO_CALL(fread_metadata_sparse(handle_->f, L, fields));
    return lattixio_status_success;
}

// The data readers test only the handle and its stream, then call the
// container layer once.
template <typename Read> lattixio_status on_stream(lattixio_handle handle_, Read read)
{
    if(handle_ == nullptr)
    {
        return lattixio_status_invalid_handle;
    }
    LATTIXIO_NEED_STREAM(handle_);
    LATTIXIO_CALL(read(handle_->f));
    return lattixio_status_success;
}

lattixio_status c_read_data(lattixio_handle handle_, const layout_t& L, void* const* arrays)
{
    // The array pointers are not tested. They must be large enough for the counts from the
    // metadata, and null is fine only for an empty record.
    return on_stream(handle_, [&](FILE* f) { return fread_sparse(f, L, arrays); });
}

// Metadata, then one malloc per array (each stored as soon as it exists; the
// caller frees them also after a failure), then the data.
lattixio_status c_read_allocating(lattixio_handle handle_, const layout_t& L, bool pointers,
                                  uint64_t* fields, void** const* outputs)
{
    LATTIXIO_CALL(c_read_metadata(handle_, L, pointers, fields));
    uint64_t counts[5] = {};
    if(!record_counts(L, fields, counts))
    {
        return lattixio_status_invalid_size;
    }
    uint64_t bytes[5] = {};
    uint64_t total = 0;
    for(int r = 0; r < L.nrecords; ++r)
    {
        // Sums the bytes of all records with overflow checks. A compressed matrix with 3 rows, 7
        // entries, 4-byte pointers and indices and 8-byte values needs 16 + 28 + 56 = 100 bytes.
        if(!mul(counts[r], type_t(static_cast<lattixio_type>(fields[L.record_type[r]])).size(),
                &bytes[r]) ||
           !add(total, bytes[r], &total))
        {
            return lattixio_status_invalid_size;
        }
    }
    // The position is at the start of the object, so the rest of the stream also includes the
    // name, the fields and the record sizes. This is an upper bound made before allocating; the
    // exact test comes with the reads.
    if(!fits_in_stream(handle_->f, total))
    {
        return lattixio_status_invalid_size;
    }
    void* arrays[5] = {};
    for(int r = 0; r < L.nrecords; ++r)
    {
        // An empty record gets one byte, so null means only that memory ran out and each output is
        // a pointer that can be freed.
        arrays[r] = std::malloc(bytes[r] > 0 ? bytes[r] : 1);
        if(arrays[r] == nullptr)
        {
            // Outputs not reached yet keep the caller's values, so a caller that frees them after
            // a failure has to set them to null before the call.
            return lattixio_status_invalid_memory;
        }
        *outputs[r] = arrays[r];
    }
    LATTIXIO_CALL(c_read_data(handle_, L, arrays));
    return lattixio_status_success;
}

template <typename E> E as(uint64_t v)
{
    // Narrowed to 32 bits first, as the enumerations are stored in the low half of a field.
    return static_cast<E>(static_cast<uint32_t>(v));
}

// Overload for counts, which keep all 64 bits. As a non-template it is preferred to the template
// below when the target is a uint64_t.
void store(uint64_t f, uint64_t* p)
{
    *p = f;
}

// Any other target is an enumeration and goes through as.
template <typename E> void store(uint64_t f, E* p)
{
    *p = as<E>(f);
}

// Hands the fields, in metadata order, to the caller's variables.
template <typename... P> lattixio_status unpack(const uint64_t* f, P*... p)
{
    // The fold over the comma operator runs from left to right, so the pointers take f[0], f[1]
    // and so on. Their order must be that of the layout table: for coordinates f[2] goes to the
    // entry count and f[3] to the row index type.
    int i = 0;
    (store(f[i++], p), ...);
    return lattixio_status_success;
}
} // namespace

extern "C"
{

    // A failed open may still have set *p_handle_, and that handle then has to be closed. A caller
    // that nulls it beforehand can tell the two cases apart.
    lattixio_status lattixio_open(lattixio_handle* p_handle_, lattixio_rwmode mode_,
                                  const char* filename_, ...)
    {
        if(p_handle_ == nullptr)
        {
            return lattixio_status_invalid_handle;
        }
        if(static_cast<uint32_t>(mode_) > 1)
        {
            return lattixio_status_invalid_value;
        }
        if(filename_ == nullptr)
        {
            return lattixio_status_invalid_pointer;
        }
        va_list args;
        va_start(args, filename_);
        const lattixio_status s = open_v(p_handle_, mode_, filename_, args);
        va_end(args);
        // Acted on only after va_end, because the macro returns on failure.
        LATTIXIO_CALL(s);
        return lattixio_status_success;
    }

    lattixio_status lattixio_close(lattixio_handle handle_)
    {
        if(handle_ == nullptr)
        {
            return lattixio_status_invalid_handle;
        }
        // The handle is released whatever the status, so the caller must drop it even when an
        // error comes back.
        LATTIXIO_CALL(lattixio::close(handle_));
        return lattixio_status_success;
    }

    lattixio_status lattixio_read_format(lattixio_handle handle_, lattixio_format* format_)
    {
        if(handle_ == nullptr)
        {
            return lattixio_status_invalid_handle;
        }
        if(format_ == nullptr)
        {
            return lattixio_status_invalid_pointer;
        }
        // A handle from a failed open has no stream; it is refused here before fread_format would
        // use it.
        LATTIXIO_NEED_STREAM(handle_);
        format_t f;
        LATTIXIO_CALL(fread_format(handle_->f, &f));
        *format_ = f;
        return lattixio_status_success;
    }

    lattixio_status lattixio_read_name(lattixio_handle handle_, char* name_)
    {
        if(handle_ == nullptr)
        {
            return lattixio_status_invalid_handle;
        }
        // name_ has to offer 512 bytes, because fread_name fills the whole field and not just the
        // text.
        LATTIXIO_CALL(name_ != nullptr && handle_->f != nullptr ? lattixio_status_success
                                                                : lattixio_status_invalid_pointer);
        LATTIXIO_CALL(fread_name(handle_->f, name_));
        return lattixio_status_success;
    }

    lattixio_status lattixio_type_get_size(lattixio_type type_, uint64_t* p_size_)
    {
        const type_t t(type_);
        if(t.is_invalid())
        {
            return lattixio_status_invalid_value;
        }
        if(p_size_ == nullptr)
        {
            return lattixio_status_invalid_pointer;
        }
        *p_size_ = t.size();
        return lattixio_status_success;
    }

    // Dense vector

    lattixio_status lattixio_write_dense_vector(lattixio_handle handle_, lattixio_type data_type_,
                                                uint64_t data_nmemb_, const void* data_,
                                                uint64_t data_ld_, const char* name_, ...)
    {
        if(handle_ == nullptr)
        {
            return lattixio_status_invalid_handle;
        }
        // fwrite_dense_vector repeats these tests for its C++ callers. Made here first, they
        // return their status without printing a line.
        if(type_t(data_type_).is_invalid())
        {
            return lattixio_status_invalid_value;
        }
        if(data_nmemb_ > 0 && data_ == nullptr)
        {
            return lattixio_status_invalid_pointer;
        }
        LATTIXIO_NEED_STREAM(handle_);
        va_list args;
        va_start(args, name_);
        const lattixio_status s =
            fwrite_dense_vector(handle_->f, data_type_, data_nmemb_, data_, data_ld_, name_, args);
        va_end(args);
        LATTIXIO_CALL(s);
        return lattixio_status_success;
    }

    lattixio_status lattixiox_read_metadata_dense_vector(lattixio_handle handle_,
                                                         lattixio_type* data_type_,
                                                         uint64_t* data_nmemb_)
    {
        if(handle_ == nullptr)
        {
            return lattixio_status_invalid_handle;
        }
        if(!all({data_type_, data_nmemb_}))
        {
            return lattixio_status_invalid_pointer;
        }
        LATTIXIO_NEED_STREAM(handle_);
        // Read into a local, so *data_type_ changes only on success; the count is written straight
        // to the caller's variable.
        type_t t;
        LATTIXIO_CALL(fread_metadata_dense_vector(handle_->f, &t, data_nmemb_));
        *data_type_ = t;
        return lattixio_status_success;
    }

    lattixio_status lattixiox_read_dense_vector(lattixio_handle handle_, void* data_,
                                                uint64_t data_inc_)
    {
        // The increment is the caller's choice: the buffer must reach to element (count - 1) *
        // data_inc_, so 4 elements with increment 3 need room for 10.
        return on_stream(handle_, [&](FILE* f) { return fread_dense_vector(f, data_, data_inc_); });
    }

    lattixio_status lattixio_read_dense_vector(lattixio_handle handle_, lattixio_type* data_type_,
                                               uint64_t* data_nmemb_, void** data_)
    {
        if(handle_ == nullptr)
        {
            return lattixio_status_invalid_handle;
        }
        if(!all({data_type_, data_nmemb_, data_}))
        {
            return lattixio_status_invalid_pointer;
        }
        // Leaves the position at the start of the object, which both the size test and the data
        // read below rely on.
        LATTIXIO_CALL(lattixiox_read_metadata_dense_vector(handle_, data_type_, data_nmemb_));
        *data_ = nullptr;
        uint64_t bytes = 0;
        // An empty vector gets no allocation and *data_ stays null. This differs from the sparse
        // and matrix readers, which hand out a one-byte block.
        if(!__builtin_mul_overflow(*data_nmemb_, type_t(*data_type_).size(), &bytes) && bytes == 0)
        {
            // Nothing to store, but the position moves on to the next object.
            LATTIXIO_CALL(lattixiox_read_dense_vector(handle_, nullptr, 1));
            return lattixio_status_success;
        }
        // Refuses a count whose byte size overflows or exceeds what the stream still holds, before
        // anything is allocated for it.
        if(__builtin_mul_overflow(*data_nmemb_, type_t(*data_type_).size(), &bytes) ||
           !fits_in_stream(handle_->f, bytes))
        {
            return lattixio_status_invalid_size;
        }
        *data_ = std::malloc(bytes);
        if(*data_ == nullptr)
        {
            return lattixio_status_invalid_memory;
        }
        // If this read fails, *data_ keeps the block, and freeing it is up to the caller.
        LATTIXIO_CALL(lattixiox_read_dense_vector(handle_, *data_, 1));
        return lattixio_status_success;
    }

    // Dense matrix

    lattixio_status lattixio_write_dense_matrix(lattixio_handle handle_, lattixio_order order_,
                                                uint64_t m_, uint64_t n_, lattixio_type data_type_,
                                                const void* data_, uint64_t data_ld_,
                                                const char* name_, ...)
    {
        if(handle_ == nullptr)
        {
            return lattixio_status_invalid_handle;
        }
        if(order_t(order_).is_invalid() || type_t(data_type_).is_invalid())
        {
            return lattixio_status_invalid_value;
        }
        if(m_ > 0 && n_ > 0 && data_ == nullptr)
        {
            return lattixio_status_invalid_pointer;
        }
        // A line holds n elements in row order and m in column order; with m = 3 and n = 5 the
        // smallest leading dimension is 5 or 3.
        if(data_ld_ < (order_ == lattixio_order_row ? n_ : m_))
        {
            return lattixio_status_invalid_value;
        }
        LATTIXIO_NEED_STREAM(handle_);
        va_list args;
        va_start(args, name_);
        const lattixio_status s = fwrite_dense_matrix(handle_->f, order_, m_, n_, data_type_, data_,
                                                      data_ld_, name_, args);
        va_end(args);
        LATTIXIO_CALL(s);
        return lattixio_status_success;
    }

    lattixio_status lattixiox_read_metadata_dense_matrix(lattixio_handle handle_,
                                                         lattixio_order* data_order_, uint64_t* m_,
                                                         uint64_t* n_, lattixio_type* data_type_)
    {
        if(handle_ == nullptr)
        {
            return lattixio_status_invalid_handle;
        }
        if(!all({data_order_, m_, n_, data_type_}))
        {
            return lattixio_status_invalid_pointer;
        }
        LATTIXIO_NEED_STREAM(handle_);
        order_t o;
        type_t t;
        // Order and type pass through locals and reach the caller only on success, while m and n
        // are written directly.
        LATTIXIO_CALL(fread_metadata_dense_matrix(handle_->f, &o, m_, n_, &t));
        *data_order_ = o;
        *data_type_ = t;
        return lattixio_status_success;
    }

    lattixio_status lattixiox_read_dense_matrix(lattixio_handle handle_, void* data_,
                                                uint64_t data_ld_)
    {
        // data_ld_ counts elements, and fread_dense_matrix compares it with the line length found
        // in the file, so a buffer laid out for the wrong order may be refused there.
        return on_stream(handle_, [&](FILE* f) { return fread_dense_matrix(f, data_, data_ld_); });
    }

    lattixio_status lattixio_read_dense_matrix(lattixio_handle handle_, lattixio_order* data_order_,
                                               uint64_t* m_, uint64_t* n_,
                                               lattixio_type* data_type_, void** data_)
    {
        if(handle_ == nullptr)
        {
            return lattixio_status_invalid_handle;
        }
        if(!all({data_order_, m_, n_, data_type_, data_}))
        {
            return lattixio_status_invalid_pointer;
        }
        LATTIXIO_CALL(
            lattixiox_read_metadata_dense_matrix(handle_, data_order_, m_, n_, data_type_));
        uint64_t bytes = 0;
        // Rows times columns times element size, each step checked for overflow, and then held
        // against the rest of the stream before malloc.
        if(__builtin_mul_overflow(*m_, *n_, &bytes) ||
           __builtin_mul_overflow(bytes, type_t(*data_type_).size(), &bytes) ||
           !fits_in_stream(handle_->f, bytes))
        {
            return lattixio_status_invalid_size;
        }
        *data_ = std::malloc(bytes > 0 ? bytes : 1);
        // An empty matrix asks for one byte, so null here means that memory ran out and nothing
        // else.
        if(*data_ == nullptr)
        {
            return lattixio_status_invalid_memory;
        }
        // The block was sized without padding, so the leading dimension is exactly one line: n in
        // row order, m in column order. The read is then a single block.
        LATTIXIO_CALL(lattixiox_read_dense_matrix(handle_, *data_,
                                                  *data_order_ == lattixio_order_row ? *n_ : *m_));
        return lattixio_status_success;
    }

    // Compressed rows or columns and the modified compressed layout

#define LATTIXIO_CSX_DEFINE(kind)                                                                  \
    lattixio_status lattixio_write_sparse_##kind(                                                  \
        lattixio_handle handle_, lattixio_direction dir_, uint64_t m_, uint64_t n_, uint64_t nnz_, \
        lattixio_type ptr_type_, const void* ptr_, lattixio_type ind_type_, const void* ind_,      \
        lattixio_type val_type_, const void* val_, lattixio_index_base base_, const char* name_,   \
        ...)                                                                                       \
    {                                                                                              \
        const uint64_t fields[] = {dir_, m_, n_, nnz_, ptr_type_, ind_type_, val_type_, base_};    \
        const void* const arrays[] = {ptr_, ind_, val_};                                           \
        va_list args;                                                                              \
        va_start(args, name_);                                                                     \
        const lattixio_status s =                                                                  \
            c_write_sparse(handle_, kind##_layout, fields, arrays, name_, args);                   \
        va_end(args);                                                                              \
        return s;                                                                                  \
    }                                                                                              \
    lattixio_status lattixiox_read_metadata_sparse_##kind(                                         \
        lattixio_handle handle_, lattixio_direction* dir_, uint64_t* m_, uint64_t* n_,             \
        uint64_t* nnz_, lattixio_type* ptr_type_, lattixio_type* ind_type_,                        \
        lattixio_type* val_type_, lattixio_index_base* base_)                                      \
    {                                                                                              \
        uint64_t f[11] = {};                                                                       \
        LATTIXIO_CALL(c_read_metadata(                                                             \
            handle_, kind##_layout,                                                                \
            all({dir_, m_, n_, nnz_, ptr_type_, ind_type_, val_type_, base_}), f));                \
        *dir_ = as<lattixio_direction>(f[0]);                                                      \
        *m_ = f[1];                                                                                \
        *n_ = f[2];                                                                                \
        *nnz_ = f[3];                                                                              \
        *ptr_type_ = as<lattixio_type>(f[4]);                                                      \
        *ind_type_ = as<lattixio_type>(f[5]);                                                      \
        *val_type_ = as<lattixio_type>(f[6]);                                                      \
        *base_ = as<lattixio_index_base>(f[7]);                                                    \
        return lattixio_status_success;                                                            \
    }                                                                                              \
    lattixio_status lattixiox_read_sparse_##kind(lattixio_handle handle_, void* ptr_, void* ind_,  \
                                                 void* val_)                                       \
    {                                                                                              \
        void* const arrays[] = {ptr_, ind_, val_};                                                 \
        return c_read_data(handle_, kind##_layout, arrays);                                        \
    }                                                                                              \
    lattixio_status lattixio_read_sparse_##kind(                                                   \
        lattixio_handle handle_, lattixio_direction* dir_, uint64_t* m_, uint64_t* n_,             \
        uint64_t* nnz_, lattixio_type* ptr_type_, void** ptr_, lattixio_type* ind_type_,           \
        void** ind_, lattixio_type* val_type_, void** val_, lattixio_index_base* base_)            \
    {                                                                                              \
        uint64_t f[11] = {};                                                                       \
        void** const outputs[] = {ptr_, ind_, val_};                                               \
        const bool pointers =                                                                      \
            all({dir_, m_, n_, nnz_, ptr_type_, ptr_, ind_type_, ind_, val_type_, val_, base_});   \
        const lattixio_status s = c_read_allocating(handle_, kind##_layout, pointers, f, outputs); \
        if(s != lattixio_status_success)                                                           \
        {                                                                                          \
            return s;                                                                              \
        }                                                                                          \
        *dir_ = as<lattixio_direction>(f[0]);                                                      \
        *m_ = f[1];                                                                                \
        *n_ = f[2];                                                                                \
        *nnz_ = f[3];                                                                              \
        *ptr_type_ = as<lattixio_type>(f[4]);                                                      \
        *ind_type_ = as<lattixio_type>(f[5]);                                                      \
        *val_type_ = as<lattixio_type>(f[6]);                                                      \
        *base_ = as<lattixio_index_base>(f[7]);                                                    \
        return lattixio_status_success;                                                            \
    }
    // Each expansion defines a writer, a metadata reader, a reader into the caller's buffers and
    // an allocating reader. The kind selects the layout table by name, so a table called
    // kind##_layout must exist.
    LATTIXIO_CSX_DEFINE(csx)
    LATTIXIO_CSX_DEFINE(mcsx)
#undef LATTIXIO_CSX_DEFINE
    // General block compressed rows or columns

    lattixio_status lattixio_write_sparse_gebsx(lattixio_handle handle_, lattixio_direction dir_,
                                                lattixio_direction dirb_, uint64_t mb_,
                                                uint64_t nb_, uint64_t nnzb_,
                                                uint64_t row_block_dim_, uint64_t col_block_dim_,
                                                lattixio_type ptr_type_, const void* ptr_,
                                                lattixio_type ind_type_, const void* ind_,
                                                lattixio_type val_type_, const void* val_,
                                                lattixio_index_base base_, const char* name_, ...)
    {
        // The order has to be that of gebsx_layout, as the shared writer finds types and counts by
        // position only.
        const uint64_t fields[] = {dir_,           dirb_,          mb_,       nb_,       nnzb_,
                                   row_block_dim_, col_block_dim_, ptr_type_, ind_type_, val_type_,
                                   base_};
        const void* const arrays[] = {ptr_, ind_, val_};
        va_list args;
        va_start(args, name_);
        const lattixio_status s =
            c_write_sparse(handle_, gebsx_layout, fields, arrays, name_, args);
        va_end(args);
        return s;
    }

    lattixio_status lattixiox_read_metadata_sparse_gebsx(
        lattixio_handle handle_, lattixio_direction* dir_, lattixio_direction* dirb_, uint64_t* mb_,
        uint64_t* nb_, uint64_t* nnzb_, uint64_t* row_block_dim_, uint64_t* col_block_dim_,
        lattixio_type* ptr_type_, lattixio_type* ind_type_, lattixio_type* val_type_,
        lattixio_index_base* base_)
    {
        uint64_t f[11] = {};
        // f stays local until the read has succeeded, so a failure leaves the caller's variables
        // unchanged.
        LATTIXIO_CALL(c_read_metadata(handle_, gebsx_layout,
                                      all({dir_, dirb_, mb_, nb_, nnzb_, row_block_dim_,
                                           col_block_dim_, ptr_type_, ind_type_, val_type_, base_}),
                                      f));
        return unpack(f, dir_, dirb_, mb_, nb_, nnzb_, row_block_dim_, col_block_dim_, ptr_type_,
                      ind_type_, val_type_, base_);
    }

    lattixio_status lattixiox_read_sparse_gebsx(lattixio_handle handle_, void* ptr_, void* ind_,
                                                void* val_)
    {
        // Pointer, index and value arrays in record order. The caller reads the metadata first,
        // sizes them from it and calls this without moving the stream in between.
        void* const arrays[] = {ptr_, ind_, val_};
        return c_read_data(handle_, gebsx_layout, arrays);
    }

    lattixio_status lattixio_read_sparse_gebsx(
        lattixio_handle handle_, lattixio_direction* dir_, lattixio_direction* dirb_, uint64_t* mb_,
        uint64_t* nb_, uint64_t* nnzb_, uint64_t* row_block_dim_, uint64_t* col_block_dim_,
        lattixio_type* ptr_type_, void** ptr_, lattixio_type* ind_type_, void** ind_,
        lattixio_type* val_type_, void** val_, lattixio_index_base* base_)
    {
        uint64_t f[11] = {};
        // Addresses of the caller's array pointers, in record order; c_read_allocating stores each
        // block through them as soon as it exists.
        void** const outputs[] = {ptr_, ind_, val_};
        const bool pointers = all({dir_, dirb_, mb_, nb_, nnzb_, row_block_dim_, col_block_dim_,
                                   ptr_type_, ptr_, ind_type_, ind_, val_type_, val_, base_});
        const lattixio_status s = c_read_allocating(handle_, gebsx_layout, pointers, f, outputs);
        // Passed on as it is: the callee has printed its report where one is due. The caller's
        // fields are not written, but some array pointers may already be set and have to be freed.
        if(s != lattixio_status_success)
        {
            return s;
        }
        return unpack(f, dir_, dirb_, mb_, nb_, nnzb_, row_block_dim_, col_block_dim_, ptr_type_,
                      ind_type_, val_type_, base_);
    }

    // Coordinates

    lattixio_status lattixio_write_sparse_coo(lattixio_handle handle_, uint64_t m_, uint64_t n_,
                                              uint64_t nnz_, lattixio_type row_ind_type_,
                                              const void* row_ind_, lattixio_type col_ind_type_,
                                              const void* col_ind_, lattixio_type val_type_,
                                              const void* val_, lattixio_index_base base_,
                                              const char* name_, ...)
    {
        // Same order as coo_layout, with the entry count at index 2, which sizes all three arrays.
        const uint64_t fields[] = {m_, n_, nnz_, row_ind_type_, col_ind_type_, val_type_, base_};
        const void* const arrays[] = {row_ind_, col_ind_, val_};
        va_list args;
        va_start(args, name_);
        const lattixio_status s = c_write_sparse(handle_, coo_layout, fields, arrays, name_, args);
        // c_write_sparse returns its status instead of leaving through a macro here, so va_end is
        // reached on success and on failure.
        va_end(args);
        return s;
    }

    lattixio_status lattixiox_read_metadata_sparse_coo(lattixio_handle handle_, uint64_t* m_,
                                                       uint64_t* n_, uint64_t* nnz_,
                                                       lattixio_type* row_ind_type_,
                                                       lattixio_type* col_ind_type_,
                                                       lattixio_type* val_type_,
                                                       lattixio_index_base* base_)
    {
        uint64_t f[11] = {};
        LATTIXIO_CALL(c_read_metadata(
            handle_, coo_layout,
            all({m_, n_, nnz_, row_ind_type_, col_ind_type_, val_type_, base_}), f));
        return unpack(f, m_, n_, nnz_, row_ind_type_, col_ind_type_, val_type_, base_);
    }

    lattixio_status lattixiox_read_sparse_coo(lattixio_handle handle_, void* row_ind_,
                                              void* col_ind_, void* val_)
    {
        // Row indices, column indices, values: swapping the first two would go unnoticed when
        // their types have the same size.
        void* const arrays[] = {row_ind_, col_ind_, val_};
        return c_read_data(handle_, coo_layout, arrays);
    }

    lattixio_status lattixio_read_sparse_coo(lattixio_handle handle_, uint64_t* m_, uint64_t* n_,
                                             uint64_t* nnz_, lattixio_type* row_ind_type_,
                                             void** row_ind_, lattixio_type* col_ind_type_,
                                             void** col_ind_, lattixio_type* val_type_, void** val_,
                                             lattixio_index_base* base_)
    {
        uint64_t f[11] = {};
        void** const outputs[] = {row_ind_, col_ind_, val_};
        // Includes the array pointers as well as the fields, since all of them are written
        // through; one null refuses the call before the stream is read.
        const bool pointers = all({m_, n_, nnz_, row_ind_type_, row_ind_, col_ind_type_, col_ind_,
                                   val_type_, val_, base_});
        const lattixio_status s = c_read_allocating(handle_, coo_layout, pointers, f, outputs);
        if(s != lattixio_status_success)
        {
            return s;
        }
        return unpack(f, m_, n_, nnz_, row_ind_type_, col_ind_type_, val_type_, base_);
    }

    // Diagonals and ELLPACK: the same argument lists

#define LATTIXIO_DIA_ELL_DEFINE(kind, count)                                                       \
    lattixio_status lattixio_write_sparse_##kind(                                                  \
        lattixio_handle handle_, uint64_t m_, uint64_t n_, uint64_t count,                         \
        lattixio_type ind_type_, const void* ind_, lattixio_type val_type_, const void* val_,      \
        lattixio_index_base base_, const char* name_, ...)                                         \
    {                                                                                              \
        const uint64_t fields[] = {m_, n_, count, ind_type_, val_type_, base_};                    \
        const void* const arrays[] = {ind_, val_};                                                 \
        va_list args;                                                                              \
        va_start(args, name_);                                                                     \
        const lattixio_status s =                                                                  \
            c_write_sparse(handle_, kind##_layout, fields, arrays, name_, args);                   \
        va_end(args);                                                                              \
        return s;                                                                                  \
    }                                                                                              \
    lattixio_status lattixiox_read_metadata_sparse_##kind(                                         \
        lattixio_handle handle_, uint64_t* m_, uint64_t* n_, uint64_t* count,                      \
        lattixio_type* ind_type_, lattixio_type* val_type_, lattixio_index_base* base_)            \
    {                                                                                              \
        uint64_t f[11] = {};                                                                       \
        LATTIXIO_CALL(c_read_metadata(handle_, kind##_layout,                                      \
                                      all({m_, n_, count, ind_type_, val_type_, base_}), f));      \
        return unpack(f, m_, n_, count, ind_type_, val_type_, base_);                              \
    }                                                                                              \
    lattixio_status lattixiox_read_sparse_##kind(lattixio_handle handle_, void* ind_, void* val_)  \
    {                                                                                              \
        void* const arrays[] = {ind_, val_};                                                       \
        return c_read_data(handle_, kind##_layout, arrays);                                        \
    }                                                                                              \
    lattixio_status lattixio_read_sparse_##kind(                                                   \
        lattixio_handle handle_, uint64_t* m_, uint64_t* n_, uint64_t* count,                      \
        lattixio_type* ind_type_, void** ind_, lattixio_type* val_type_, void** val_,              \
        lattixio_index_base* base_)                                                                \
    {                                                                                              \
        uint64_t f[11] = {};                                                                       \
        void** const outputs[] = {ind_, val_};                                                     \
        const bool pointers = all({m_, n_, count, ind_type_, ind_, val_type_, val_, base_});       \
        const lattixio_status s = c_read_allocating(handle_, kind##_layout, pointers, f, outputs); \
        if(s != lattixio_status_success)                                                           \
        {                                                                                          \
            return s;                                                                              \
        }                                                                                          \
        return unpack(f, m_, n_, count, ind_type_, val_type_, base_);                              \
    }
    // The second argument only names the count parameter: the number of diagonals here, the row
    // width in the next expansion. Both end up as field 2, from which record_counts derives the
    // sizes in different ways.
    LATTIXIO_DIA_ELL_DEFINE(dia, ndiag_)
    LATTIXIO_DIA_ELL_DEFINE(ell, width_)
#undef LATTIXIO_DIA_ELL_DEFINE

    // ELLPACK plus coordinates

    lattixio_status lattixio_write_sparse_hyb(
        lattixio_handle handle_, uint64_t m_, uint64_t n_, uint64_t coo_nnz_,
        lattixio_type coo_row_ind_type_, const void* coo_row_ind_, lattixio_type coo_col_ind_type_,
        const void* coo_col_ind_, lattixio_type coo_val_type_, const void* coo_val_,
        lattixio_index_base coo_base_, uint64_t ell_width_, lattixio_type ell_ind_type_,
        const void* ell_ind_, lattixio_type ell_val_type_, const void* ell_val_,
        lattixio_index_base ell_base_, const char* name_, ...)
    {
        // COO fields first, then ELL fields, as in hyb_layout. Its second group starts at
        // ell_width_, index 7, so inserting a field before that shifts the group boundary as well.
        const uint64_t fields[] = {m_,
                                   n_,
                                   coo_nnz_,
                                   coo_row_ind_type_,
                                   coo_col_ind_type_,
                                   coo_val_type_,
                                   coo_base_,
                                   ell_width_,
                                   ell_ind_type_,
                                   ell_val_type_,
                                   ell_base_};
        // Records 0 to 2 belong to the COO part and 3 and 4 to the ELL part. Either part may be
        // empty, and its arrays may then be null.
        const void* const arrays[] = {coo_row_ind_, coo_col_ind_, coo_val_, ell_ind_, ell_val_};
        va_list args;
        va_start(args, name_);
        const lattixio_status s = c_write_sparse(handle_, hyb_layout, fields, arrays, name_, args);
        va_end(args);
        return s;
    }

    lattixio_status lattixiox_read_metadata_sparse_hyb(
        lattixio_handle handle_, uint64_t* m_, uint64_t* n_, uint64_t* coo_nnz_,
        lattixio_type* coo_row_ind_type_, lattixio_type* coo_col_ind_type_,
        lattixio_type* coo_val_type_, lattixio_index_base* coo_base_, uint64_t* ell_width_,
        lattixio_type* ell_ind_type_, lattixio_type* ell_val_type_, lattixio_index_base* ell_base_)
    {
        uint64_t f[11] = {};
        LATTIXIO_CALL(c_read_metadata(
            handle_, hyb_layout,
            all({m_, n_, coo_nnz_, coo_row_ind_type_, coo_col_ind_type_, coo_val_type_, coo_base_,
                 ell_width_, ell_ind_type_, ell_val_type_, ell_base_}),
            f));
        // All 11 fields are handed out. The two parts carry their own types and index base, so the
        // COO base need not equal the ELL base.
        return unpack(f, m_, n_, coo_nnz_, coo_row_ind_type_, coo_col_ind_type_, coo_val_type_,
                      coo_base_, ell_width_, ell_ind_type_, ell_val_type_, ell_base_);
    }

    lattixio_status lattixiox_read_sparse_hyb(lattixio_handle handle_, void* coo_row_ind_,
                                              void* coo_col_ind_, void* coo_val_, void* ell_ind_,
                                              void* ell_val_)
    {
        // The first three buffers hold the COO entry count each, the last two rows times ELL width
        // each.
        void* const arrays[] = {coo_row_ind_, coo_col_ind_, coo_val_, ell_ind_, ell_val_};
        return c_read_data(handle_, hyb_layout, arrays);
    }

    lattixio_status lattixio_read_sparse_hyb(lattixio_handle handle_, uint64_t* m_, uint64_t* n_,
                                             uint64_t* coo_nnz_, lattixio_type* coo_row_ind_type_,
                                             void** coo_row_ind_, lattixio_type* coo_col_ind_type_,
                                             void** coo_col_ind_, lattixio_type* coo_val_type_,
                                             void** coo_val_, lattixio_index_base* coo_base_,
                                             uint64_t* ell_width_, lattixio_type* ell_ind_type_,
                                             void** ell_ind_, lattixio_type* ell_val_type_,
                                             void** ell_val_, lattixio_index_base* ell_base_)
    {
        uint64_t f[11] = {};
        // Five separate blocks, allocated in this order; after a failure the caller may hold the
        // first few of them and has to free those.
        void** const outputs[] = {coo_row_ind_, coo_col_ind_, coo_val_, ell_ind_, ell_val_};
        const bool pointers =
            all({m_, n_, coo_nnz_, coo_row_ind_type_, coo_row_ind_, coo_col_ind_type_, coo_col_ind_,
                 coo_val_type_, coo_val_, coo_base_, ell_width_, ell_ind_type_, ell_ind_,
                 ell_val_type_, ell_val_, ell_base_});
        const lattixio_status s = c_read_allocating(handle_, hyb_layout, pointers, f, outputs);
        if(s != lattixio_status_success)
        {
            return s;
        }
        // Reached only once all five arrays are filled, so the sizes and types the caller sees
        // always describe complete data.
        return unpack(f, m_, n_, coo_nnz_, coo_row_ind_type_, coo_col_ind_type_, coo_val_type_,
                      coo_base_, ell_width_, ell_ind_type_, ell_val_type_, ell_base_);
    }
} // extern "C"
