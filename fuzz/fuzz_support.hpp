// What every fuzz target shares: the input as a file, and fatal errors that
// a reader may legitimately end with, turned into an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velquin_fuzz
{
// Thrown by the library's fatal-error report while fatal errors are allowed.
struct fatal_error
{
};

// Whether a fatal error is an expected outcome (the vector readers end with
// one on a bad file) or a finding (every matrix reader must return false).
void allow_fatal_errors(bool allow);

// Writes the input to this process's scratch file and returns its name.
const std::string& as_file(const uint8_t* data, size_t size);
} // namespace velquin_fuzz
