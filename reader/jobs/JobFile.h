#pragma once

// The job file that the browser hands to the reader, and the list file
// kelvar.lst, which has the same form: one job line per range of the disc,
//
//   " 1   34816   1234  A.TXT;1" CR LF
//
// that is the lead number, the start offset and the byte count, each a number
// item (a space or "-", decimal digits, one trailing space) followed by one
// space, and then the target file name up to the line end.
//
// A job file is read one line at a time: whatever its size (a list file grows
// with every use, and anything may be handed to the reader as one), no more of
// it than one line and a read buffer is held in memory.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "format/JobLine.h"
#include "posix/UniqueFd.h"

namespace kelvar {

// One line of the job (format/JobLine.h).
using format::JobLine;

// The longest line a job file may hold, its line end not counted. A target is
// a file name (at most 255 bytes on Linux) and a number needs at most 20
// digits: a line far longer is no job line, however it began.
inline constexpr size_t MaxJobLineBytes = 65536;

// A job file that cannot be read or holds a malformed line. The text names the
// file, and the line where there is one: "orblis$.tmp: line 3: malformed job line".
struct JobFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The job lines of a file or of a text, in order. Lines end in CR LF or in LF
// alone; a last line may lack its line end; an empty piece after the last line
// end is no line; a DOS end-of-text byte 0x1A ends the text. A line whose lead
// is not 1, whose numbers are not number items in the range of int64 each
// followed by a separator, or that is longer than MaxJobLineBytes, is
// malformed. The target may be empty (the line's copy then refuses it).
class JobFileReader {
public:
    // Opens the file at path without waiting on it (OpenInput: a regular file
    // or a block device) and keeps it from being written over (KeptFiles).
    // Throws JobFileError "path: reason".
    explicit JobFileReader(const std::string& path);
    // The lines of text, their errors naming fileName.
    JobFileReader(std::string_view text, std::string_view fileName);
    ~JobFileReader();
    JobFileReader(const JobFileReader&) = delete;
    JobFileReader& operator=(const JobFileReader&) = delete;

    // The next line into line; false once there is none. Throws JobFileError
    // naming the file and the line number (from 1) for a malformed line, and
    // the file and the system's reason when it cannot be read.
    bool Next(JobLine& line);
    // The number of the line that Next gave last.
    int64_t LineNumber() const { return number_; }
    // Reads every line, so that a malformed one is found before any is carried
    // out, and starts again from the first. Returns whether there is any.
    // Throws as Next does.
    bool CheckEveryLine();
    // Starts again from the first line.
    void Rewind();

private:
    bool Fill();
    [[noreturn]] void Malformed(int64_t number, std::string_view why = {}) const;

    posix::UniqueFd fd_;     // the file, or none for a text
    std::string_view text_;  // the text, when there is no file
    std::string name_;
    std::string buffer_;  // bytes read and not yet taken, from pos_ on
    size_t pos_ = 0;
    uint64_t offset_ = 0;  // where the next read begins
    bool ended_ = false;   // the last line has been taken
    int64_t number_ = 0;
};

// Every job line of text. Throws JobFileError naming fileName.
std::vector<JobLine> ParseJobFile(std::string_view text, std::string_view fileName);

}  // namespace kelvar
