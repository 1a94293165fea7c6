// Files as bytes, for the tests that build, damage and compare files.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velquin_unit
{
using Bytes = std::vector<char>;

inline Bytes read_bytes(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& name, const Bytes& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
} // namespace velquin_unit
