/*
 * Keeps a vector in host memory as size_ entries at vec_ and carries out its copies, arithmetic,
 * grid transfers and file input and output. A numerical method either checks its arguments and
 * passes raw arrays to the vector kernels, or hands the work to a member whose name ends in an
 * underscore. The class is instantiated for a whole list of element types, so an operation that
 * has no meaning for one of them logs a message and ends the program. The file readers collect a
 * complete file before they replace the vector.
 */
#include "base/host/host_vector.hpp"
#include "base/host/host_io.hpp"
#include "base/host/host_vector_kernels.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/math_functions.hpp"
#include "utils/types.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace velquin
{
namespace
{
namespace vk = vector_kernels;

template <typename T>
constexpr bool is_integer_like_v = std::is_integral<T>::value; // int, int64 and bool

// The type word of the refusal messages.
template <typename T> constexpr const char* what_type()
{
    // The last branch answers for any type other than bool and int, so callers must first have
    // narrowed the type with is_integer_like_v, as Norm and SetRandomNormal do.
    if constexpr(std::is_same<T, bool>::value)
    {
        return "bool";
    }
    else if constexpr(std::is_same<T, int>::value)
    {
        return "int";
    }
    else
    {
        return "int64_t";
    }
}

// How a value is written to an ASCII vector file: single precision through
// its double value, bool as 1 or 0.
inline double ascii_value(float v)
{
    return static_cast<double>(v);
}
inline std::complex<double> ascii_value(const std::complex<float>& v)
{
    return std::complex<double>(v);
}
inline int ascii_value(bool v)
{
    return v ? 1 : 0;
}
// The overloads above win for float, complex<float> and bool, since a non-template is preferred to
// an equally good template. The result refers to the argument and must not outlive it.
template <typename T> inline const T& ascii_value(const T& v)
{
    return v;
}

// An ASCII read collects the values first; std::vector<bool> has no array.
template <typename T>
using ascii_buffer_t = typename std::conditional<std::is_same<T, bool>::value, char, T>::type;

// One ASCII token as a whole value: "1-2" or "3abc" are no number. Real
// values also read what the writer gives NaN and infinities (nan, -nan, inf,
// -inf); a finite value beyond the type's range is refused, and so is the
// C library's hexadecimal form, which the writer never gives.
inline bool plain_real(const char* s, const char* e)
{
    // strtof and strtod would read 0x10 as 16, so the characters are searched for an x.
    return std::find_if(s, e, [](char c) { return c == 'x' || c == 'X'; }) == e;
}
inline bool parse_real(const char* s, const char* e, float& v)
{
    char* end = NULL;
    errno = 0;
    // Parsed as float directly, not narrowed from double, so that ERANGE speaks of float's own
    // range.
    v = std::strtof(s, &end);
    // An empty range, as before the comma in "(,2)", needs its own test: strtof stops where it
    // began, so end == e would hold. ERANGE can also report a value too small, which is kept; an
    // overflow such as 1e39 is refused, while a written inf sets no ERANGE and passes.
    return end == e && e != s && plain_real(s, e) && !(errno == ERANGE && std::isinf(v));
}
inline bool parse_real(const char* s, const char* e, double& v)
{
    char* end = NULL;
    errno = 0;
    v = std::strtod(s, &end);
    // The same rules at double's range: 1e39 is read and 1e400 refused.
    return end == e && e != s && plain_real(s, e) && !(errno == ERANGE && std::isinf(v));
}

// Returns whether the whole token is a value of T. v may have been written even when the result is
// false, so the caller must not use it then.
template <typename T> bool parse_token(const std::string& token, T& v)
{
    const char* const s = token.c_str();
    const char* const e = s + token.size();

    if constexpr(std::is_floating_point<T>::value)
    {
        return parse_real(s, e, v);
    }
    else if constexpr(vector_kernels::is_complex<T>::value)
    {
        // "(re,im)", "(re)" or "re", as the stream operator reads them
        typename T::value_type re = 0;
        typename T::value_type im = 0;
        bool good = false;
        // The length test comes first because front() and back() need at least one character.
        if(token.size() >= 2 && token.front() == '(' && token.back() == ')')
        {
            const std::string::size_type comma = token.find(',');
            if(comma == std::string::npos)
            {
                good = parse_real(s + 1, e - 1, re);
            }
            else
            {
                // For "(1,2)" the two ranges are "1" and "2". A second comma stops the parse of
                // the imaginary part early, so "(1,2,3)" is refused.
                good = parse_real(s + 1, s + comma, re) && parse_real(s + comma + 1, e - 1, im);
            }
        }
        else
        {
            good = parse_real(s, e, re);
        }
        v = T(re, im);
        return good;
    }
    else
    {
        // strtoll skips leading whitespace, and for an empty token end == e would hold with
        // nothing read, so both are refused beforehand.
        if(token.empty() || std::isspace(static_cast<unsigned char>(token[0])))
        {
            return false;
        }
        char* end = NULL;
        errno = 0;
        // Base 10 is fixed: 010 is ten, not eight, and 0x10 stops at the x and is refused.
        const long long x = std::strtoll(s, &end, 10);
        if(end != e || errno == ERANGE)
        {
            return false;
        }
        if constexpr(std::is_same<T, bool>::value)
        {
            v = (x == 1);
            return x == 0 || x == 1;
        }
        else
        {
            // The range is tested on x, not on the narrowed v: with a 32-bit int, 3000000000 fits
            // long long and is refused here.
            v = static_cast<T>(x);
            return x >= static_cast<long long>(std::numeric_limits<T>::min()) &&
                   x <= static_cast<long long>(std::numeric_limits<T>::max());
        }
    }
}

// The header line of the binary vector file, without its newline.
const char binary_header[] = "#Velquin binary vector file";
// Written to each binary file. ReadFileBinary takes versions up to 29999 to have a 32-bit size, so
// this value must stay above that while the writer stores the size as int64_t.
const int binary_version = 40102;
} // namespace

// Ends the program, as a host vector has to be built from a backend descriptor.
template <typename ValueType> HostVector<ValueType>::HostVector()
{

    LOG_INFO("no default constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
HostVector<ValueType>::HostVector(const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this, "HostVector::HostVector()", "constructor with local_backend");

    this->set_backend(local_backend);
}

template <typename ValueType> HostVector<ValueType>::~HostVector()
{
    log_debug(this, "HostVector::~HostVector()", "destructor");

    this->Clear();
}

template <typename ValueType> void HostVector<ValueType>::Info() const
{
    LOG_INFO("HostVector<ValueType>, OpenMP threads: " << this->local_backend_.OpenMP_threads);
}

// Looks for a NaN or an infinity; a result of zero or more from the kernel means that one was
// found. An empty vector must have vec_ == NULL, a rule the binary reader keeps by leaving its
// array pointer NULL for n = 0.
template <typename ValueType> bool HostVector<ValueType>::Check() const
{
    if(this->size_ > 0)
    {
        // integer and bool entries are always valid
        if constexpr(!is_integer_like_v<ValueType>)
        {
            _set_omp_backend_threads(this->local_backend_, this->size_);

            if(vk::first_non_finite(this->size_, this->vec_) >= 0)
            {
                LOG_INFO("*** error: Vector:Check - problems with vector data");
                return false;
            }
        }
    }
    else
    {
        velquin_assert(this->size_ == 0);
        velquin_assert(this->vec_ == NULL);
    }

    return true;
}

template <typename ValueType> void HostVector<ValueType>::CopyFrom(const BaseVector<ValueType>& vec)
{
    if(this == &vec)
    {
        return;
    }

    // copy_from_twin_ must accept every host vector. If it turned one down, the source's CopyTo
    // would call this CopyFrom again and the two would recurse without end.
    if(!this->copy_from_twin_(vec))
    {
        // The source's backend knows how to write into host memory.
        vec.CopyTo(this);
    }
}

// Leaves the work to the destination, which must be able to read a host vector without passing the
// copy back.
template <typename ValueType> void HostVector<ValueType>::CopyTo(BaseVector<ValueType>* vec) const
{
    vec->CopyFrom(*this);
}

// Carries fine values to this coarse vector through map, which holds one coarse index for each
// fine entry. This vector must already have its coarse size, and both arguments must be host
// vectors, as the casts give NULL otherwise.
template <typename ValueType>
bool HostVector<ValueType>::Restriction(const BaseVector<ValueType>& vec_fine,
                                        const BaseVector<int>& map)
{
    velquin_assert(this != &vec_fine);

    const HostVector<ValueType>* cast_vec = dynamic_cast<const HostVector<ValueType>*>(&vec_fine);
    const HostVector<int>* cast_map = dynamic_cast<const HostVector<int>*>(&map);

    velquin_assert(cast_map != NULL);
    velquin_assert(cast_vec != NULL);
    velquin_assert(cast_map->size_ == cast_vec->size_);
    // The kernel gets no length for the coarse array, so the map is checked against it here.
    velquin_assert(vk::map_in_range(cast_map->size_, cast_map->vec_, this->size_));

    // Clearing here is one reason why vec_fine must be another vector: its values would be lost
    // before they are read.
    this->Zeros();

    _set_omp_backend_threads(this->local_backend_, cast_vec->size_);

    vk::restriction(cast_vec->size_, this->vec_, cast_vec->vec_, cast_map->vec_);

    return true;
}

// The reverse direction of Restriction: map has one entry for each entry of this fine vector and
// its values index vec_coarse, so the range check uses the coarse size.
template <typename ValueType>
bool HostVector<ValueType>::Prolongation(const BaseVector<ValueType>& vec_coarse,
                                         const BaseVector<int>& map)
{
    velquin_assert(this != &vec_coarse);

    const HostVector<ValueType>* cast_vec = dynamic_cast<const HostVector<ValueType>*>(&vec_coarse);
    const HostVector<int>* cast_map = dynamic_cast<const HostVector<int>*>(&map);

    velquin_assert(cast_map != NULL);
    velquin_assert(cast_vec != NULL);
    velquin_assert(cast_map->size_ == this->size_);
    velquin_assert(vk::map_in_range(cast_map->size_, cast_map->vec_, cast_vec->size_));

    _set_omp_backend_threads(this->local_backend_, this->size_);

    vk::prolongation(int64_t(0), this->size_, this->vec_, cast_vec->vec_, cast_map->vec_);

    return true;
}

// Refused for bool. if constexpr drops the other branch for that type, so the call to scale_ is
// not instantiated.
template <typename ValueType> void HostVector<ValueType>::Scale(ValueType alpha)
{
    if constexpr(std::is_same<ValueType, bool>::value)
    {
        (void)alpha;
        LOG_INFO("What is bool HostVector<ValueType>::Scale(void) const?");
        FATAL_ERROR(__FILE__, __LINE__);
    }
    else
    {
        this->scale_(alpha);
    }
}

// No type is refused here; the call reaches dot_ for integers and bool as well.
template <typename ValueType>
ValueType HostVector<ValueType>::Dot(const BaseVector<ValueType>& x) const
{
    return this->dot_(x);
}

template <typename ValueType>
ValueType HostVector<ValueType>::DotNonConj(const BaseVector<ValueType>& x) const
{
    return this->dot_nonconj_(x);
}

template <typename ValueType> ValueType HostVector<ValueType>::Norm() const
{
    // Integers are refused along with bool, unlike in Asum and Amax, which turn away bool alone.
    if constexpr(is_integer_like_v<ValueType>)
    {
        LOG_INFO("What is " << what_type<ValueType>()
                            << " HostVector<ValueType>::Norm(void) const?");
        FATAL_ERROR(__FILE__, __LINE__);
    }
    else
    {
        return this->norm_();
    }
}

template <typename ValueType> ValueType HostVector<ValueType>::Asum() const
{
    if constexpr(std::is_same<ValueType, bool>::value)
    {
        LOG_INFO("What is bool HostVector<ValueType>::Asum(void) const?");
        FATAL_ERROR(__FILE__, __LINE__);
    }
    else
    {
        return this->asum_();
    }
}

template <typename ValueType> int64_t HostVector<ValueType>::Amax(ValueType& value) const
{
    if constexpr(std::is_same<ValueType, bool>::value)
    {
        (void)value;
        LOG_INFO("What is int64_t HostVector<ValueType>::Amax(void) const?");
        FATAL_ERROR(__FILE__, __LINE__);
    }
    else
    {
        return this->amax_(value);
    }
}

template <typename ValueType>
void HostVector<ValueType>::PointWiseMult(const BaseVector<ValueType>& x)
{
    if constexpr(std::is_same<ValueType, bool>::value)
    {
        (void)x;
        LOG_INFO("What is bool HostVector<ValueType>::PointWiseMult() const?");
        FATAL_ERROR(__FILE__, __LINE__);
    }
    else
    {
        this->pointwise_mult_(x);
    }
}

template <typename ValueType>
void HostVector<ValueType>::PointWiseMult(const BaseVector<ValueType>& x,
                                          const BaseVector<ValueType>& y)
{
    if constexpr(std::is_same<ValueType, bool>::value)
    {
        (void)x;
        (void)y;
        LOG_INFO("What is bool HostVector<ValueType>::PointWiseMult() const?");
        FATAL_ERROR(__FILE__, __LINE__);
    }
    else
    {
        this->pointwise_mult_(x, y);
    }
}

// Lacks the bool refusal that Scale has, so power_ has to deal with every element type.
template <typename ValueType> void HostVector<ValueType>::Power(double power)
{
    this->power_(power);
}

// Works on an int vector whose entries are aggregate numbers; the part of index from start up to,
// but not including, end picks the entries to use. *size becomes the length of that span, 15 for
// start 10 and end 25, which must fit in int. Other element types, int64_t and bool included, are
// refused.
template <typename ValueType>
void HostVector<ValueType>::ExtractCoarseMapping(int64_t start, int64_t end, const int* index,
                                                 int nc, int* size, int* map) const
{
    if constexpr(std::is_same<ValueType, int>::value)
    {
        velquin_assert(index != NULL);
        velquin_assert(size != NULL);
        velquin_assert(map != NULL);
        velquin_assert(start >= 0);
        velquin_assert(end >= start);

        // Without aggregates there is nothing to number.
        if(nc <= 0)
        {
            *size = 0;
            return;
        }

        // Has to come before the kernel, which is given neither nc nor size_ and so cannot check
        // an index itself.
        velquin_assert(vk::coarse_entries_valid(start, end, index, this->vec_, this->size_, nc));

        int* table = NULL;
        allocate_host(nc, &table);
        // One slot for each aggregate, filled afresh on each call, so nothing carries over from an
        // earlier one.
        vk::fill(int64_t(0), static_cast<int64_t>(nc), table, -1);

        vk::extract_coarse_mapping(start, end, index, this->vec_, table, map);

        free_host(&table);

        *size = static_cast<int>(end - start);
    }
    else
    {
        (void)start;
        (void)end;
        (void)index;
        (void)nc;
        (void)size;
        (void)map;
        LOG_INFO("double/float HostVector<ValueType>::ExtractCoarseMapping() not available");
        FATAL_ERROR(__FILE__, __LINE__);
    }
}

// Unlike in ExtractCoarseMapping, *size is read as well as written: it must hold the count already
// in boundary and comes back as the new count, so several calls can build one list. The caller
// provides the room. With nc <= 0, *size stays as it was.
template <typename ValueType>
void HostVector<ValueType>::ExtractCoarseBoundary(int64_t start, int64_t end, const int* index,
                                                  int nc, int* size, int* boundary) const
{
    if constexpr(std::is_same<ValueType, int>::value)
    {
        velquin_assert(index != NULL);
        velquin_assert(size != NULL);
        velquin_assert(boundary != NULL);
        // appended from position *size on
        velquin_assert(*size >= 0);
        velquin_assert(start >= 0);
        velquin_assert(end >= start);

        // Without aggregates nothing is appended.
        if(nc <= 0)
        {
            return;
        }

        velquin_assert(vk::coarse_entries_valid(start, end, index, this->vec_, this->size_, nc));

        int* flags = NULL;
        allocate_host(nc, &flags);
        set_to_zero_host(nc, flags);

        *size = vk::extract_coarse_boundary(start, end, index, this->vec_, flags, *size, boundary);

        free_host(&flags);
    }
    else
    {
        (void)start;
        (void)end;
        (void)index;
        (void)nc;
        (void)size;
        (void)boundary;
        LOG_INFO("double/float HostVector<ValueType>::ExtractCoarseBoundary() not available");
        FATAL_ERROR(__FILE__, __LINE__);
    }
}

// Passed on for every element type, unlike the normal distribution, which integers and bool do not
// get.
template <typename ValueType>
void HostVector<ValueType>::SetRandomUniform(unsigned long long seed, ValueType a, ValueType b)
{
    this->random_uniform_(seed, a, b);
}

template <typename ValueType>
void HostVector<ValueType>::SetRandomNormal(unsigned long long seed, ValueType mean, ValueType var)
{
    if constexpr(is_integer_like_v<ValueType>)
    {
        // A normal sample has no integer form worth giving.
        (void)seed;
        (void)mean;
        (void)var;
        LOG_INFO("What is " << what_type<ValueType>()
                            << " HostVector<ValueType>::SetRandomNormal(void) const?");
        FATAL_ERROR(__FILE__, __LINE__);
    }
    else
    {
        this->random_normal_(seed, mean, var);
    }
}

// Complex numbers have no natural order, so they are refused. This vector stays unchanged; sorted
// and perm are there to take the results.
template <typename ValueType>
void HostVector<ValueType>::Sort(BaseVector<ValueType>* sorted, BaseVector<int>* perm) const
{
    if constexpr(vk::is_complex<ValueType>::value)
    {
        (void)sorted;
        (void)perm;
        LOG_INFO("HostVector::Sort(), how to sort complex numbers?");
        FATAL_ERROR(__FILE__, __LINE__);
    }
    else
    {
        this->sort_(sorted, perm);
    }
}

template <typename ValueType> void HostVector<ValueType>::ReadFileASCII(const std::string& filename)
{
    LOG_INFO("ReadFileASCII: filename=" << filename << "; reading...");

    std::ifstream file(filename.c_str());

    if(!file.is_open())
    {
        LOG_INFO("Can not open vector file [read]:" << filename);
        FATAL_ERROR(__FILE__, __LINE__);
    }

    // One value per line: whitespace (blank lines included) only separates
    // values. Everything is read before the vector changes, so a value that
    // does not parse ends the program with the vector as it was.
    std::vector<ascii_buffer_t<ValueType>> values;

    while(true)
    {
        file >> std::ws;
        // Whitespace is skipped first, so trailing blank lines reach the end of file here and add
        // no value, and an empty file gives size 0. This is the one normal way out: a stream that
        // fails earlier makes the extraction below fail and ends the program.
        if(file.eof())
        {
            break;
        }

        std::string token;
        ValueType val = ValueType(0);
        // A token ends at whitespace, so a complex value must be written without blanks: "(1, 2)"
        // splits into "(1," and "2)" and is refused.
        if(!(file >> token) || !parse_token(token, val))
        {
            LOG_INFO("ReadFileASCII: filename=" << filename << "; could not read from file");
            FATAL_ERROR(__FILE__, __LINE__);
        }
        values.push_back(static_cast<ascii_buffer_t<ValueType>>(val));
    }

    file.close();

    const int64_t n = static_cast<int64_t>(values.size());

    this->Allocate(n);

    for(int64_t i = 0; i < n; ++i)
    {
        this->vec_[i] = static_cast<ValueType>(values[i]);
    }

    LOG_INFO("ReadFileASCII: filename=" << filename << "; done");
}

template <typename ValueType>
void HostVector<ValueType>::WriteFileASCII(const std::string& filename) const
{
    LOG_INFO("WriteFileASCII: filename=" << filename << "; writing...");

    std::ofstream file(filename.c_str());

    if(!file.is_open())
    {
        LOG_INFO("Can not open vector file [write]:" << filename);
        FATAL_ERROR(__FILE__, __LINE__);
    }

    // The digits after the point stay at the stream's default of six, so 0.5 is written as
    // 5.000000e-01. Integers and bool are not affected.
    file.setf(std::ios::scientific, std::ios::floatfield);

    for(int64_t i = 0; i < this->size_; ++i)
    {
        file << ascii_value(this->vec_[i]) << '\n';
    }

    file.flush();
    file.close();

    // Tested after the close, because buffered output may fail as late as the flush or the close,
    // for example on a full disk.
    if(file.fail())
    {
        LOG_INFO("WriteFileASCII: filename=" << filename << "; could not write to file");
        FATAL_ERROR(__FILE__, __LINE__);
    }

    LOG_INFO("WriteFileASCII: filename=" << filename << "; done");
}

// Expects the header line, an int version, the entry count and then the raw entries in the
// machine's own byte order. The new array is built aside and replaces vec_ once every check has
// passed.
template <typename ValueType>
void HostVector<ValueType>::ReadFileBinary(const std::string& filename)
{
    LOG_INFO("ReadFileBinary: filename=" << filename << "; reading...");

    // The file holds no complex or bool layout.
    if constexpr(vk::is_complex<ValueType>::value || std::is_same<ValueType, bool>::value)
    {
        LOG_INFO("ReadFileBinary: filename=" << filename << "; internal error");
        FATAL_ERROR(__FILE__, __LINE__);
    }
    else
    {
        // float entries are stored as double
        using Stored = typename std::conditional<std::is_same<ValueType, float>::value, double,
                                                 ValueType>::type;

        std::ifstream in(filename.c_str(), std::ios::in | std::ios::binary);

        if(!in.is_open())
        {
            LOG_INFO("ReadFileBinary: filename=" << filename << "; cannot open file");
            FATAL_ERROR(__FILE__, __LINE__);
        }

        // The header line, read no further than one byte past its length.
        const std::string expected(binary_header);
        std::string header;
        char c = 0;
        // The header has 27 characters, so without a newline the loop stops at 28, enough for the
        // comparison to fail. The newline is consumed but not stored, which leaves the stream at
        // the version.
        while(header.size() <= expected.size() && in.get(c) && c != '\n')
        {
            header.push_back(c);
        }

        if(header != expected)
        {
            LOG_INFO("ReadFileBinary: filename=" << filename << " is not a Velquin vector");
            FATAL_ERROR(__FILE__, __LINE__);
        }

        // Every size and count is checked before it is used: a bad file ends
        // with the read error and the vector as it was.
        bool good = true;
        int version = 0;
        int64_t n = 0;

        in.read(reinterpret_cast<char*>(&version), sizeof(int));
        good = good && !in.fail();

        // The version picks the width of the count; reading the wrong width would shift every
        // entry after it.
        if(good && version <= 29999)
        {
            // older files: a 32-bit size
            int n32 = 0;
            in.read(reinterpret_cast<char*>(&n32), sizeof(int));
            good = !in.fail();
            n = n32;
        }
        else if(good)
        {
            in.read(reinterpret_cast<char*>(&n), sizeof(int64_t));
            good = !in.fail();
        }

        // A negative count has to be caught here, since it would pass the upper bound below.
        good = good && n >= 0;

        // A stream that cannot be seeked (a pipe) has no bound: the entries
        // are read into an array that grows as they arrive.
        const int64_t left = good ? bytes_left(in) : 0;
        const bool bounded = left >= 0;
        // Dividing the bytes left avoids the overflow that n * sizeof(Stored) could have. With 100
        // bytes left and 8-byte entries, 12 entries are accepted and 13 refused. Bytes left over
        // after the entries are not an error.
        good = good && (!bounded || n <= left / static_cast<int64_t>(sizeof(Stored)));

        ValueType* data = NULL;

        // n = 0 skips the read and keeps data NULL, the form Check wants for an empty vector.
        if(good && n > 0)
        {
            if constexpr(std::is_same<ValueType, float>::value)
            {
                double* tmp = NULL;
                good = read_array(in, n, bounded, &tmp);
                if(good)
                {
                    // The target is allocated once the read has succeeded; tmp is released on both
                    // paths.
                    allocate_host(n, &data);
                    vk::convert(int64_t(0), n, data, tmp);
                }
                free_host(&tmp);
            }
            else
            {
                good = read_array(in, n, bounded, &data);
            }
        }

        in.close();

        if(!good)
        {
            free_host(&data);
            LOG_INFO("ReadFileBinary: filename=" << filename << "; could not read from file");
            FATAL_ERROR(__FILE__, __LINE__);
        }

        // The old array has to go before vec_ is overwritten, or its address would be lost. From
        // then on the vector owns data, and the destructor releases it through Clear.
        this->Clear();
        this->vec_ = data;
        this->size_ = n;

        LOG_INFO("ReadFileBinary: filename=" << filename << "; done");
    }
}

// Writes the layout that ReadFileBinary takes, with the count as int64_t to match binary_version.
// An existing file is truncated on opening.
template <typename ValueType>
void HostVector<ValueType>::WriteFileBinary(const std::string& filename) const
{
    LOG_INFO("WriteFileBinary: filename=" << filename << "; writing...");

    // Refused before the file is opened, so that no partial file is left.
    if constexpr(vk::is_complex<ValueType>::value || std::is_same<ValueType, bool>::value)
    {
        LOG_INFO("WriteFileBinary: filename=" << filename << "; internal error");
        FATAL_ERROR(__FILE__, __LINE__);
    }
    else
    {
        std::ofstream out(filename.c_str(), std::ios::out | std::ios::binary | std::ios::trunc);

        if(!out.is_open())
        {
            LOG_INFO("WriteFileBinary: filename=" << filename << "; cannot open file");
            FATAL_ERROR(__FILE__, __LINE__);
        }

        const int64_t n = this->size_;

        out << binary_header << '\n';
        out.write(reinterpret_cast<const char*>(&binary_version), sizeof(int));
        out.write(reinterpret_cast<const char*>(&n), sizeof(int64_t));

        if constexpr(std::is_same<ValueType, float>::value)
        {
            double* tmp = NULL;
            // Float entries go out through a temporary of doubles, 8000 bytes for 1000 entries of
            // 8 bytes, so a file from a float vector can also be read into a double one.
            allocate_host(n, &tmp);
            vk::convert(int64_t(0), n, tmp, this->vec_);
            out.write(reinterpret_cast<const char*>(tmp), n * static_cast<int64_t>(sizeof(double)));
            free_host(&tmp);
        }
        else
        {
            out.write(reinterpret_cast<const char*>(this->vec_),
                      n * static_cast<int64_t>(sizeof(ValueType)));
        }

        out.flush();
        // Keeps the state from before the close; a failure in the close itself is caught by the
        // second test.
        const bool failed = out.fail();
        out.close();

        if(failed || out.fail())
        {
            LOG_INFO("WriteFileBinary: filename=" << filename << "; could not write to file");
            FATAL_ERROR(__FILE__, __LINE__);
        }

        LOG_INFO("WriteFileBinary: filename=" << filename << "; done");
    }
}

#define VELQUIN_INSTANTIATE_HOST_VECTOR(T) template class HostVector<T>;

// The member definitions live in this source file, so a type has to be on this list or its use
// elsewhere will not link.
VELQUIN_FOR_ALL_TYPES(VELQUIN_INSTANTIATE_HOST_VECTOR)

#undef VELQUIN_INSTANTIATE_HOST_VECTOR
} // namespace velquin
