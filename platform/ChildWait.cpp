#include "platform/ChildWait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/PosixFiles.h"
#include "platform/Signals.h"

namespace orblis::platform {

namespace {

using Clock = std::chrono::steady_clock;

// More of the first line than the screen can show is of no use; the rest of
// the stream is still read, so the child never blocks on a full pipe.
constexpr size_t FirstLineLimit = 1024;
// Without a pidfd, how often the child's end is looked for when no SIGCHLD
// has woken the wait (one may come before the wait has begun).
constexpr std::chrono::milliseconds EndLook{100};
// After SIGKILL, how long the child may take to go (a process stuck in the
// kernel, on a drive that does not answer, cannot go before it returns).
constexpr std::chrono::milliseconds KillGrace{1000};
// Reads of one descriptor in one turn of the wait, so that a child that
// writes without end does not hold the wait in one place.
constexpr int ReadsPerTurn = 16;

int Milliseconds(Clock::duration duration) {
    if (duration <= Clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(duration).count());
}

enum class Drained {
    Closed,  // the writing end is closed and all is read
    Empty,   // nothing more for now
    More,    // ReadsPerTurn reads done, and there may be more
};

// Reads what fd has without waiting, at most ReadsPerTurn times, passing each
// piece to take.
template <typename Take>
Drained ReadWaiting(int fd, Take take) {
    char buffer[4096];
    for (int i = 0; i < ReadsPerTurn; ++i) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno == EAGAIN ? Drained::Empty : Drained::Closed;
        if (got == 0) return Drained::Closed;
        take(std::string_view(buffer, static_cast<size_t>(got)));
    }
    return Drained::More;
}

// Holds off the signals that mark a forced stop while it lives.
class ForcedStopHeld {
public:
    ForcedStopHeld() {
        const sigset_t held = ForcedStopSignals();
        ::sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~ForcedStopHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    ForcedStopHeld(const ForcedStopHeld&) = delete;
    ForcedStopHeld& operator=(const ForcedStopHeld&) = delete;

private:
    sigset_t before_;
};

}  // namespace

ChildWait::ChildWait(pid_t pid, bool ownGroup, std::string name, bool usePidfd)
    : pid_(pid), ownGroup_(ownGroup), name_(std::move(name)), start_(Clock::now()) {
    if (usePidfd) {
        // pidfd_open came with Linux 5.3; without it the wait looks by waitpid.
        const long fd = ::syscall(SYS_pidfd_open, pid, 0);
        if (fd >= 0) pidfd_.Reset(static_cast<int>(fd));
    }
}

ChildWait::~ChildWait() {
    if (!Reaped() && !abandoned_) Stop();
}

void ChildWait::WatchErrors(posix::UniqueFd fd) {
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags | O_NONBLOCK);
    errors_ = std::move(fd);
}

void ChildWait::WatchProgress(posix::UniqueFd fd, ProgressDisplay& display) {
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags | O_NONBLOCK);
    progressFd_ = std::move(fd);
    display_ = &display;
}

void ChildWait::WatchTerminal(Terminal& terminal) { terminal_ = &terminal; }

bool ChildWait::TryReap() {
    if (Reaped()) return true;
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            status_ = status;
            return true;
        }
        if (got == 0) return false;
        if (errno == EINTR) continue;
        throw PlatformError(FileErrorText("wait for", name_, errno));
    }
}

bool ChildWait::WaitEnd(std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        try {
            if (TryReap()) return true;
        } catch (const PlatformError&) {
            // Reaped unseen (SIGCHLD ignored): gone, after the signal sent.
            status_ = SIGTERM;
            return true;
        }
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return false;
        std::vector<pollfd> fds;
        if (pidfd_.Valid()) fds.push_back({pidfd_.Get(), POLLIN, 0});
        // A child that writes as it goes must not block on its way out.
        if (errors_.Valid()) fds.push_back({errors_.Get(), POLLIN, 0});
        const int timeout = Milliseconds(
            pidfd_.Valid() ? left : std::min<Clock::duration>(left, std::chrono::milliseconds(10)));
        if (::poll(fds.data(), fds.size(), timeout) > 0 && errors_.Valid()) ReadErrors();
    }
}

void ChildWait::Stop() {
    const pid_t target = ownGroup_ ? -pid_ : pid_;
    ::kill(target, SIGTERM);
    if (WaitEnd(StopGrace)) return;
    ::kill(target, SIGKILL);
    if (WaitEnd(KillGrace)) return;
    abandoned_ = true;
}

bool ChildWait::ReadErrors() {
    const Drained drained = ReadWaiting(errors_.Get(), [this](std::string_view chunk) {
        if (firstLineDone_) return;
        const size_t end = chunk.find('\n');
        firstLine_.append(chunk.substr(0, end));
        if (end != std::string_view::npos || firstLine_.size() >= FirstLineLimit) {
            firstLineDone_ = true;
            if (firstLine_.size() > FirstLineLimit) firstLine_.resize(FirstLineLimit);
        }
    });
    if (drained == Drained::Closed) errors_.Reset();
    return drained == Drained::More;
}

void ChildWait::ReadProgress() {
    const Drained drained =
        ReadWaiting(progressFd_.Get(), [this](std::string_view chunk) { channel_.Feed(chunk); });
    if (std::optional<ReaderProgress> report = channel_.TakeReport()) pending_ = std::move(report);
    if (drained == Drained::Closed) progressFd_.Reset();
}

void ChildWait::ShowProgress() {
    if (display_ == nullptr || !pending_) return;
    const Clock::time_point now = Clock::now();
    if (now - start_ < ProgressDelay) return;
    if (lastShown_ && now - *lastShown_ < ProgressInterval) return;
    {
        // Drawing checks for a forced stop at every step and would end the
        // run there, with the child still writing: the stop waits until the
        // drawing is done, and the wait then ends the child first.
        ForcedStopHeld held;
        if (!platform::ForcedStopPending()) {
            display_->ShowProgress(*pending_);
            if (terminal_ != nullptr) terminal_->Present();
        }
    }
    pending_.reset();
    lastShown_ = now;
}

int ChildWait::Wait() {
    for (;;) {
        if (TryReap()) break;
        if (platform::ForcedStopPending()) {
            Stop();
            break;
        }
        if (terminal_ != nullptr && TakeResizePending()) terminal_->Resize();
        ShowProgress();

        std::vector<pollfd> fds;
        const auto add = [&fds](int fd, short events) {
            fds.push_back({fd, events, 0});
            return fds.size() - 1;
        };
        if (pidfd_.Valid()) add(pidfd_.Get(), POLLIN);
        const size_t wake = WakeFd() >= 0 ? add(WakeFd(), POLLIN) : SIZE_MAX;
        const size_t errors = errors_.Valid() ? add(errors_.Get(), POLLIN) : SIZE_MAX;
        const size_t progress = progressFd_.Valid() ? add(progressFd_.Get(), POLLIN) : SIZE_MAX;
        // Asked for nothing: a terminal reports only its hang-up so, and the
        // keys typed meanwhile stay there for the key read after the run.
        const size_t tty =
            terminal_ != nullptr && terminal_->Held() ? add(STDIN_FILENO, 0) : SIZE_MAX;

        Clock::duration limit = Clock::duration::max();
        if (!pidfd_.Valid()) limit = EndLook;
        if (display_ != nullptr && pending_) {
            Clock::time_point due = start_ + ProgressDelay;
            if (lastShown_) due = std::max(due, *lastShown_ + ProgressInterval);
            limit = std::min(limit, due - Clock::now());
        }
        const int timeout = limit == Clock::duration::max() ? -1 : Milliseconds(limit);
        if (::poll(fds.data(), fds.size(), timeout) <= 0) continue;

        if (wake != SIZE_MAX && (fds[wake].revents & POLLIN) != 0) DrainWake();
        if (errors != SIZE_MAX && fds[errors].revents != 0) ReadErrors();
        if (progress != SIZE_MAX && fds[progress].revents != 0) ReadProgress();
        if (tty != SIZE_MAX && (fds[tty].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            // The terminal has gone: the run ends as if stopped.
            MarkForcedStop();
        }
    }
    // What the child wrote before it ended is all in the pipe now; a child
    // of its own that holds the pipe open is not waited for.
    while (errors_.Valid() && ReadErrors()) {
    }
    errors_.Reset();
    if (!firstLine_.empty() && firstLine_.back() == '\r') firstLine_.pop_back();
    // A child that would not go is given out as killed, as waitpid would.
    if (abandoned_) return SIGKILL;
    return *status_;
}

}  // namespace orblis::platform
