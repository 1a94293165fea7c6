#include "base/head_file.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"

#include <cctype>
#include <fstream>
#include <limits>

namespace velquin
{
namespace
{
// A backslash is an ordinary character of a name on this platform.
bool is_separator(char c)
{
    return c == '/';
}

bool is_space(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// White space at the ends of a line (blanks, a carriage return) is not part of
// the name; inside it, it is: a set written as "my matrix.pm" lists that name.
std::string trimmed(const std::string& line)
{
    size_t begin = 0;
    size_t end = line.size();
    while(begin < end && is_space(line[begin]))
    {
        ++begin;
    }
    while(end > begin && is_space(line[end - 1]))
    {
        --end;
    }
    return line.substr(begin, end - begin);
}

// Only a leading '/' makes a name absolute here: "a:x.rank.0", or a name
// that begins with a backslash, is an ordinary file in the head file's
// directory.
bool is_absolute(const std::string& name)
{
    return !name.empty() && name[0] == '/';
}

// A relative name stays inside the head file's directory.
bool usable_relative_name(const std::string& name)
{
    size_t begin = 0;
    while(begin <= name.size())
    {
        size_t end = begin;
        while(end < name.size() && !is_separator(name[end]))
        {
            ++end;
        }
        if(name.compare(begin, end - begin, "..") == 0 && end - begin == 2)
        {
            return false;
        }
        begin = end + 1;
    }
    return true;
}
} // namespace

std::string head_file_directory(const std::string& filename)
{
    const size_t last = filename.rfind('/');
    return last == std::string::npos ? std::string() : filename.substr(0, last + 1);
}

bool close_written(std::ofstream& file)
{
    file.flush();
    const bool good = file.good();
    file.close();
    return good && !file.fail();
}

void require_listable_name(const std::string& filename, const char* object)
{
    // A listed line is the base name with a suffix and a rank after it, so
    // white space at its end never reaches the end of the line.
    const std::string base = filename.substr(head_file_directory(filename).size());
    const char* cause = NULL;
    if(!base.empty() && is_space(base[0]))
    {
        cause = "begins with white space";
    }
    else if(base.find('\n') != std::string::npos)
    {
        cause = "holds a line break";
    }
    if(cause != NULL)
    {
        LOG_INFO("Cannot write " << object << " file: the name \"" << base << "\" " << cause
                                 << ", which its head file cannot list: " << filename);
        FATAL_ERROR(__FILE__, __LINE__);
    }
}

bool write_head_file(const std::string& filename, int num_procs,
                     const std::vector<std::string>& suffixes)
{
    std::ofstream file(filename, std::ios::out | std::ios::trunc);
    if(!file.is_open())
    {
        return false;
    }
    const std::string base = filename.substr(head_file_directory(filename).size());
    for(int r = 0; r < num_procs; ++r)
    {
        for(const std::string& suffix : suffixes)
        {
            file << base << suffix << r << '\n';
        }
    }
    return close_written(file);
}

bool read_head_file(const std::string& filename, int64_t first, int count,
                    std::vector<std::string>* names, std::string* bad)
{
    std::ifstream file(filename);
    if(!file.is_open())
    {
        *bad = filename;
        return false;
    }
    for(int64_t i = 0; i < first; ++i)
    {
        file.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    const std::string directory = head_file_directory(filename);
    names->clear();
    for(int i = 0; i < count; ++i)
    {
        std::string line;
        if(!std::getline(file, line))
        {
            *bad = filename;
            return false;
        }
        // A NUL byte would end the name where the file is opened, so that a
        // file other than the listed one would be read.
        const std::string name = trimmed(line);
        if(name.empty() || name.find('\0') != std::string::npos)
        {
            *bad = filename;
            return false;
        }
        // the caller's own placement of a part is taken as it stands
        if(is_absolute(name))
        {
            names->push_back(name);
            continue;
        }
        if(!usable_relative_name(name))
        {
            *bad = name;
            return false;
        }
        names->push_back(directory + name);
    }
    return true;
}
} // namespace velquin
