#pragma once

// The progress report that kelvar writes to orblis over a pipe of its own
// while a job runs (the descriptor KELVAR_PROGRESS_FD names). Each report is
// one line of printable ASCII:
//
//   FILESDONE FILES BYTESDONE BYTES RATE NAME LF
//
// the counts of the job's targets and bytes, done and in all, the bytes a
// second so far, and the target being written as the job line gives it (its
// first ReportedNameLimit bytes), with every byte outside '!' to '~' and every
// '\' written as \xNN (two hex digits, upper case).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace format {

struct ProgressReport {
    uint64_t FilesDone = 0;
    uint64_t Files = 0;
    uint64_t BytesDone = 0;
    uint64_t Bytes = 0;
    uint64_t Rate = 0;  // bytes a second so far
    std::string Name;   // the target being written, the job line's bytes

    bool operator==(const ProgressReport&) const = default;
};

// The bytes of a name that a report carries.
inline constexpr size_t ReportedNameLimit = 255;
// The longest line a reader of reports takes: five counts and a name of
// ReportedNameLimit bytes, each written as \xNN, fit well within it.
inline constexpr size_t ReportLineLimit = 2048;

// The report's line, LF included.
std::string ReportLine(const ProgressReport& report);

// The report of line (its LF taken off); nothing when line is no report: a
// count that is not 1 to 18 decimal digits, a byte outside '!' to '~' or a
// \x form that is not two hex digits in the name, a name over
// ReportedNameLimit bytes, more done than in all, or a line over
// ReportLineLimit bytes.
std::optional<ProgressReport> ParseReport(std::string_view line);

}  // namespace format
