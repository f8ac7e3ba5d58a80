#pragma once

// The job line: the one line form orblis writes into its job file and into the
// list file kelvar.lst, and that kelvar reads,
//
//   " 1   34816   1234  A.TXT;1" CR LF
//
// that is the lead number, the start offset and the byte count, each a number
// item (a space or "-", decimal digits, one trailing space) followed by one
// space, and then the target file name up to the line end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace format {

struct JobLine {
    int64_t Lead = 0;
    int64_t Start = 0;   // disc byte offset where the range begins
    int64_t Count = 0;   // bytes in the range
    std::string Target;  // the file to write, the line's bytes as they stand

    bool operator==(const JobLine&) const = default;
};

// The number item of value: " 5 ", "-5 ", " 0 ".
std::string NumberItem(int64_t value);

// The line of the job, without its line end. A CR, an LF or an end-of-text
// byte 0x1A in target is written as "_": each would end the line or the text
// there for its reader.
std::string JobLineText(int64_t lead, int64_t start, int64_t count, std::string_view target);

// The job of line (its line end taken off): nothing when it does not begin
// with three number items in the range of int64, each followed by its
// separator, or when the target holds a CR or an LF. The lead is not judged
// here; the target may be empty.
std::optional<JobLine> ParseJobLine(std::string_view line);

}  // namespace format
