// The head files of distributed file sets: a text file listing, for every
// rank, the names of that rank's part files, relative to the head file
// (or absolute).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace velquin
{
// The head file's name up to and including its last '/' (a '\' is an
// ordinary character of a name).
std::string head_file_directory(const std::string& filename);

// Ends the program, naming the cause, when the head file of filename could not
// list its parts so that read_head_file reads back the names written: when
// the base name begins with white space (the reader drops white space at the
// ends of a line) or holds a line break. object names the writer ("GlobalVector").
// Every rank calls it before it writes anything, so a refused name leaves no
// file behind.
void require_listable_name(const std::string& filename, const char* object);

// Writes, for r = 0 .. num_procs - 1 and each suffix, the line
// basename(filename) + suffix + r. False when the file cannot be written.
bool write_head_file(const std::string& filename, int num_procs,
                     const std::vector<std::string>& suffixes);

// Reads count names from line first on, white space at the ends of a line
// removed (inner white space is part of the name): an absolute name
// (one that begins with '/') as it stands, any other with the head file's
// directory put in front. False, with *bad naming what failed, when the head
// file cannot be opened, a line is missing or a listed name is empty or holds
// a NUL byte (*bad is the head file), or a relative name climbs out of the
// directory with ".." (*bad is the name).
bool read_head_file(const std::string& filename, int64_t first, int count,
                    std::vector<std::string>* names, std::string* bad);

// Closes a written file and tells whether every write reached it.
bool close_written(std::ofstream& file);
} // namespace velquin
