#pragma once

// Waiting for a child program while ORBLIS stays alive: the wait sleeps in
// poll() on the child's end (a pidfd; where the system has none, the SIGCHLD
// wake-up), the signals' wake-up pipe, the child's standard error, the
// reader's progress channel and the terminal. Meanwhile resizes are
// followed, the reader's reports are shown, and a forced stop ends the child
// (SIGTERM to it, or to its process group; SIGKILL after StopGrace) and then
// the wait. A stop asked from outside (SIGTSTP) stays marked for the next key
// wait, and keys typed meanwhile stay in the terminal for it.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "model/Platform.h"
#include "platform/ProgressChannel.h"
#include "platform/Terminal.h"
#include "posix/UniqueFd.h"

namespace orblis::platform {

// How long a child has to end after SIGTERM before it gets SIGKILL.
inline constexpr std::chrono::milliseconds StopGrace{2000};
// How long a report waits after the start before it is shown, and between
// two that are shown.
inline constexpr std::chrono::milliseconds ProgressDelay{300};
inline constexpr std::chrono::milliseconds ProgressInterval{250};

class ChildWait {
public:
    // For the child pid, just started, named name in errors; with ownGroup
    // it leads a process group of its own, to which the stop signals go.
    // Without usePidfd the child's end is learnt from SIGCHLD and a look
    // every tenth of a second, as where the system has no pidfd.
    ChildWait(pid_t pid, bool ownGroup, std::string name, bool usePidfd = true);
    // A child not yet waited for is ended as by a forced stop.
    ~ChildWait();
    ChildWait(const ChildWait&) = delete;
    ChildWait& operator=(const ChildWait&) = delete;

    // The child's standard error: read while it runs, so that it never blocks
    // on a full pipe; its first line is kept.
    void WatchErrors(posix::UniqueFd fd);
    // The reader's progress channel, whose reports go to display.
    void WatchProgress(posix::UniqueFd fd, ProgressDisplay& display);
    // The terminal, held: resizes are followed, and a hang-up marks a forced
    // stop.
    void WatchTerminal(Terminal& terminal);

    // Waits until the child has ended, ending it first when a forced stop is
    // pending or comes. Returns its wait status. Throws PlatformError "cannot
    // wait for NAME: reason" when its end cannot be learnt.
    int Wait();
    // The first line of the child's standard error, without its line end.
    const std::string& FirstErrorLine() const { return firstLine_; }

private:
    bool Reaped() const { return status_.has_value(); }
    // Reaps the child if it has ended; true when it has.
    bool TryReap();
    // SIGTERM, up to StopGrace for the end, then SIGKILL and a little more.
    void Stop();
    // Waits up to limit for the child's end; true when it has ended.
    bool WaitEnd(std::chrono::milliseconds limit);
    // Reads what the child's standard error has now; true when there may be
    // more already.
    bool ReadErrors();
    void ReadProgress();
    void ShowProgress();

    pid_t pid_;
    bool ownGroup_;
    std::string name_;
    posix::UniqueFd pidfd_;
    std::optional<int> status_;
    bool abandoned_ = false;  // killed, and still not ended: left to init

    posix::UniqueFd errors_;
    std::string firstLine_;
    bool firstLineDone_ = false;

    posix::UniqueFd progressFd_;
    ProgressDisplay* display_ = nullptr;
    ProgressChannel channel_;
    std::optional<ReaderProgress> pending_;
    std::chrono::steady_clock::time_point start_;
    std::optional<std::chrono::steady_clock::time_point> lastShown_;

    Terminal* terminal_ = nullptr;
};

}  // namespace orblis::platform
