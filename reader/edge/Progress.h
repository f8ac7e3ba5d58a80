#pragma once

// How far a job has gone, told while it runs: to orblis over a pipe of its
// own, and to a user who runs the reader by hand on a terminal.
//
// orblis names the pipe's writing end in KELVAR_PROGRESS_FD. Each report is
// one line of printable ASCII, written whole or not at all (the pipe is never
// waited on: a report that does not fit is dropped):
//
//   FILESDONE FILES BYTESDONE BYTES RATE NAME LF
//
// the counts of the job's targets and bytes, done and in all, the bytes a
// second so far, and the target being written as the job line gives it, with
// every byte outside '!' to '~' and every '\' written as \xNN (two hex digits,
// upper case). At most a few reports go out a second.
//
// On a terminal (standard error, unless --quiet) the same report is one line
// rewritten in place, from half a second into the job on; it is taken away
// before a message is written and when the job ends, so that the messages and
// what follows the job stand as they would without it.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/ProgressReport.h"

namespace kelvar {

struct ProgressState {
    uint64_t FilesDone = 0;
    uint64_t Files = 0;
    uint64_t BytesDone = 0;
    uint64_t Bytes = 0;
    uint64_t Rate = 0;   // bytes a second, over the job so far
    std::string Target;  // the target being written, the job line's bytes
};

// Bytes of a target that a report carries; a longer one is cut.
using format::ReportedNameLimit;

// The channel's line for state, LF included (format/ProgressReport.h).
std::string ChannelLine(const ProgressState& state);
// A rate as the terminal line shows it, K and M counted in 1024s: "850 B/s",
// "600 KB/s", "1.2 MB/s".
std::string RateText(uint64_t rate);
// The terminal line for state, at most width - 1 columns:
// "3/10 files  45%  1.2 MB/s  NAME", NAME the file being written (printable
// UTF-8, every other byte as \xNN) cut to what room is left.
std::string TerminalLine(const ProgressState& state, int width);

class Progress {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds ReportInterval{200};
    static constexpr std::chrono::milliseconds TerminalDelay{500};

    // channelFd: the channel's writing end, or -1; terminalFd: the terminal to
    // draw on, or -1. Neither is closed here.
    Progress(int channelFd, int terminalFd);
    // The channel that KELVAR_PROGRESS_FD names, when that is a pipe on a
    // descriptor above 2 (it is made non-blocking, and SIGPIPE is ignored
    // from then on: a channel closed early is no reason to end), and standard
    // error unless quiet is set or it is no terminal.
    static Progress FromEnvironment(bool quiet);

    bool Active() const { return channel_ >= 0 || terminal_ >= 0; }

    // The job's totals; its time starts here.
    void Plan(uint64_t files, uint64_t bytes);
    // A target of bytes bytes is being written now.
    void StartTarget(std::string_view target, uint64_t bytes);
    // bytes more of the target have been written.
    void Add(uint64_t bytes);
    // The target is done, or has failed: either way its bytes count as done.
    void EndTarget();
    // Takes the terminal line away before a message is written there; it
    // comes back with the next report.
    void BeforeMessage();
    // Takes the terminal line away for good.
    void Finish();

private:
    void Report();
    void Write(int& fd, std::string_view text);

    int channel_;
    int terminal_;
    bool drawn_ = false;
    ProgressState state_;
    uint64_t targetStart_ = 0;  // BytesDone when the target began
    uint64_t targetBytes_ = 0;
    Clock::time_point start_;
    Clock::time_point lastReport_;
};

}  // namespace kelvar
