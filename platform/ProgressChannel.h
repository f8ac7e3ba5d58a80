#pragma once

// The reader's progress channel, orblis's side: a pipe whose writing end the
// reader gets as descriptor 3 (KELVAR_PROGRESS_FD=3), on which it writes one
// line per report in the form of format/ProgressReport.h. Whatever else comes on the pipe (a torn
// line, a line of another form, raw control bytes, counts that cannot be) is
// dropped whole: nothing of it is shown.

#include <optional>
#include <string>
#include <string_view>

#include "format/ProgressReport.h"
#include "model/Platform.h"

namespace orblis::platform {

// The descriptor the reader writes its reports on.
inline constexpr int ProgressDescriptor = 3;
// The longest line taken; a longer one is no report.
inline constexpr size_t ProgressLineLimit = format::ReportLineLimit;

// One line without its LF, as a report; nothing when it is not one.
std::optional<ReaderProgress> ParseProgressLine(std::string_view line);

class ProgressChannel {
public:
    // Takes bytes as they came from the pipe.
    void Feed(std::string_view bytes);
    // The latest report that came since the last call, if any.
    std::optional<ReaderProgress> TakeReport();

private:
    std::string partial_;    // the start of a line whose end has not come
    bool overlong_ = false;  // in a line past the limit, dropped up to its end
    std::optional<ReaderProgress> latest_;
};

}  // namespace orblis::platform
