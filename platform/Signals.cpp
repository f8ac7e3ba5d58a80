#include "platform/Signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "model/Platform.h"

namespace orblis::platform {

namespace {

volatile sig_atomic_t forcedStop = 0;
volatile sig_atomic_t resizePending = 0;
volatile sig_atomic_t stopRequested = 0;
int wakeRead = -1;
int wakeWrite = -1;
bool installed = false;

std::atomic<const CrashRestore*> crashRestore{nullptr};
static_assert(std::atomic<const CrashRestore*>::is_always_lock_free);

constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction crashPrevious[std::size(CrashSignals)];

bool interruptSaved = false;
struct sigaction interruptPrevious;

// The crash handler runs here, so that a stack overflow can still restore the
// terminal.
alignas(16) char crashStack[64 * 1024];

void Wake() {
    int saved = errno;
    if (wakeWrite >= 0) {
        // A full pipe already wakes the reader; the byte lost is no loss.
        [[maybe_unused]] ssize_t n = write(wakeWrite, "!", 1);
    }
    errno = saved;
}

void OnForcedStop(int) {
    forcedStop = 1;
    Wake();
}

void OnResize(int) {
    resizePending = 1;
    Wake();
}

void OnStopRequest(int) {
    stopRequested = 1;
    Wake();
}

void OnChildEnded(int) { Wake(); }

void OnBrokenPipe(int) {}

void OnCrash(int signal) {
    int saved = errno;
    if (const CrashRestore* restore = crashRestore.load()) {
        [[maybe_unused]] ssize_t n = write(restore->Fd, restore->Reset, restore->ResetLength);
        tcsetattr(restore->Fd, TCSANOW, &restore->Modes);
    }
    // Back to what was there before (the default, or a sanitizer's report),
    // and again: the signal stays blocked until this handler returns, then
    // takes that course. A fault from an instruction would recur anyway.
    for (size_t i = 0; i < std::size(CrashSignals); ++i) {
        if (CrashSignals[i] == signal) {
            sigaction(signal, &crashPrevious[i], nullptr);
        }
    }
    raise(signal);
    errno = saved;
}

void Handle(int signal, void (*handler)(int), int flags, struct sigaction* previous = nullptr) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    if (sigaction(signal, &action, previous) != 0) {
        throw PlatformError(std::string("cannot install a signal handler: ") + strerror(errno));
    }
}

void UseCrashStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
        return;  // one is there already (a sanitizer's)
    }
    stack_t ours{};
    ours.ss_sp = crashStack;
    ours.ss_size = sizeof crashStack;
    sigaltstack(&ours, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
    if (installed) {
        return;
    }
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        throw PlatformError(std::string("cannot create a pipe: ") + strerror(errno));
    }
    wakeRead = fds[0];
    wakeWrite = fds[1];

    for (int signal : {SIGQUIT, SIGTERM, SIGHUP}) {
        Handle(signal, OnForcedStop, SA_RESTART);
    }
    // SIGINT only comes from outside (Ctrl+C reaches the program as a key),
    // unless whoever started ORBLIS has it ignored.
    struct sigaction interrupt {};
    if (sigaction(SIGINT, nullptr, &interrupt) == 0 && interrupt.sa_handler != SIG_IGN) {
        Handle(SIGINT, OnForcedStop, SA_RESTART);
    }
    Handle(SIGWINCH, OnResize, SA_RESTART);
    // A wait for a child that cannot watch the child's own descriptor wakes
    // on its end.
    Handle(SIGCHLD, OnChildEnded, SA_RESTART | SA_NOCLDSTOP);
    // A stop that whoever started ORBLIS has ignored stays ignored.
    struct sigaction suspend {};
    if (sigaction(SIGTSTP, nullptr, &suspend) == 0 && suspend.sa_handler != SIG_IGN) {
        Handle(SIGTSTP, OnStopRequest, SA_RESTART);
    }
    Handle(SIGPIPE, OnBrokenPipe, SA_RESTART);
    UseCrashStack();
    for (size_t i = 0; i < std::size(CrashSignals); ++i) {
        Handle(CrashSignals[i], OnCrash, SA_ONSTACK, &crashPrevious[i]);
    }
    installed = true;
}

bool ForcedStopPending() { return forcedStop != 0; }

sigset_t ForcedStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGQUIT, SIGTERM, SIGHUP, SIGINT}) sigaddset(&signals, signal);
    return signals;
}

void MarkForcedStop() {
    forcedStop = 1;
    Wake();
}

bool TakeResizePending() {
    if (resizePending == 0) {
        return false;
    }
    resizePending = 0;
    return true;
}

bool TakeStopRequest() {
    if (stopRequested == 0) {
        return false;
    }
    stopRequested = 0;
    return true;
}

void StopUntilContinued() {
    Handle(SIGTSTP, SIG_DFL, 0);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigset_t before;
    sigprocmask(SIG_UNBLOCK, &stop, &before);
    raise(SIGTSTP);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    Handle(SIGTSTP, OnStopRequest, SA_RESTART);
}

int WakeFd() { return wakeRead; }

void DrainWake() {
    if (wakeRead < 0) {
        return;
    }
    char buffer[64];
    while (read(wakeRead, buffer, sizeof buffer) > 0) {
    }
}

void IgnoreTerminalSignals(bool ignore) {
    if (ignore) {
        Handle(SIGQUIT, SIG_IGN, 0);
        if (!interruptSaved) {
            Handle(SIGINT, SIG_IGN, 0, &interruptPrevious);
            interruptSaved = true;
        }
        return;
    }
    Handle(SIGQUIT, OnForcedStop, SA_RESTART);
    if (interruptSaved) {
        sigaction(SIGINT, &interruptPrevious, nullptr);
        interruptSaved = false;
    }
}

void SetCrashRestore(const CrashRestore* restore) { crashRestore.store(restore); }

}  // namespace orblis::platform
