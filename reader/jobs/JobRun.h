#pragma once

// A whole run of the reader over a job file: every line checked first (a
// malformed one anywhere means none is carried out), then each target
// written in the job's order, its failure told in a line of its own while
// the others go on, with the progress reported as it goes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kelvar {

// The exit statuses of a run: a line failed; the job file cannot be read or
// holds a malformed line (or the command line is wrong).
inline constexpr int StatusFailedLine = 1;
inline constexpr int StatusUsage = 2;

struct JobSettings {
    std::string JobFile;           // the job file's path
    std::string Disc;              // the image or device (KELVAR_DISC)
    bool Quiet = false;            // no progress line on a terminal
    std::optional<uint64_t> Rate;  // KELVAR_RATE, bytes a second
    // Writes one message line, "kelvar: " and the text escaped.
    std::function<void(const std::string&)> Report;
};

// Carries out the job file's lines against the disc; returns the exit
// status: 0 when every line was done, StatusFailedLine when a line failed or
// the disc cannot be opened, StatusUsage for a job file that cannot be read.
int RunJobFile(const JobSettings& settings);

}  // namespace kelvar
