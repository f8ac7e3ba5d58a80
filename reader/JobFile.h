#pragma once

// The job file that the browser hands to the reader, and the list file
// kelvar.lst, which has the same form: one job line per range of the disc,
//
//   " 1   34816   1234  A.TXT;1" CR LF
//
// that is the lead number, the start offset and the byte count, each a number
// item (a space or "-", decimal digits, one trailing space) followed by one
// space, and then the target file name up to the line end.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kelvar {

struct JobLine {
    int64_t Lead = 0;
    int64_t Start = 0;   // disc byte offset where the range begins
    int64_t Count = 0;   // bytes in the range
    std::string Target;  // the file to write, the job file's bytes as they stand

    bool operator==(const JobLine&) const = default;
};

// A job file that cannot be read or holds a malformed line. The text names the
// file, and the line where there is one: "orblis$.tmp: line 3: malformed job line".
struct JobFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Splits text into job lines. Lines end in CR LF or in LF alone; a last line may
// lack its line end; an empty piece after the last line end is no line; a DOS
// end-of-text byte 0x1A ends the text. A line whose lead is not 1, or whose
// numbers are not number items in the range of int64 each followed by a
// separator, is malformed: throws JobFileError naming fileName and the line
// number (from 1). The target may be empty (the line's copy then refuses it).
std::vector<JobLine> ParseJobFile(std::string_view text, std::string_view fileName);

// Reads the file at path and parses it. Throws JobFileError ("path: reason").
std::vector<JobLine> ReadJobFile(const std::string& path);

}  // namespace kelvar
