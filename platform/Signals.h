#pragma once

// The signals ORBLIS takes: SIGQUIT (Ctrl+\ on the terminal, the forced-stop
// key), SIGTERM, SIGHUP and SIGINT (from outside: Ctrl+C is a key) mark a
// forced stop; SIGWINCH marks a resize; SIGTSTP (from outside: the terminal's
// own suspend key is switched off) marks a stop request; SIGCHLD only wakes;
// a crash signal restores the terminal and then takes its default action.
// Handlers only set marks and write one byte to a wake-up pipe, so a blocked
// wait can poll it. SIGINT and SIGTSTP that whoever started ORBLIS has
// ignored stay ignored.
//
// The handlers are installed with SA_RESTART: a wait that must end on a signal
// polls WakeFd, and every other system call carries on undisturbed. SIGPIPE is
// caught by a handler that does nothing (a failed write then reports EPIPE);
// unlike an ignored signal it goes back to its default in a program started
// with exec. A child started while IgnoreTerminalSignals(true) is in force
// must set SIGINT and SIGQUIT back to their defaults itself (as system() does,
// e.g. with posix_spawnattr_setsigdefault).

#include <signal.h>
#include <stddef.h>
#include <termios.h>

namespace orblis::platform {

// Installs every handler; call once, before the terminal is taken.
void InstallSignalHandlers();

bool ForcedStopPending();
void MarkForcedStop();

// The signals that mark a forced stop, for a caller that must hold them off
// for a moment (sigprocmask).
sigset_t ForcedStopSignals();

// Returns whether a resize arrived since the last call, and clears the mark.
bool TakeResizePending();

// Returns whether SIGTSTP arrived since the last call, and clears the mark.
bool TakeStopRequest();
// Stops the process as SIGTSTP would have, and returns once it is continued
// (SIGCONT). In a process group that no shell controls the system drops the
// stop, and it returns at once.
void StopUntilContinued();

// A descriptor that becomes readable whenever a signal above has arrived;
// DrainWake empties it.
int WakeFd();
void DrainWake();

// While the interactive shell owns the terminal its signal keys are its own:
// SIGQUIT (and SIGINT) are ignored meanwhile, as system() does.
void IgnoreTerminalSignals(bool ignore);

// What a crash handler writes to the terminal, and the terminal modes it puts
// back, before the signal takes its course. Set by the terminal when it is
// taken; cleared (nullptr) when it is given back.
struct CrashRestore {
    int Fd = -1;                // the terminal
    char Reset[256] = {};       // written to Fd: leave the alternate screen, plain
    size_t ResetLength = 0;     //   attributes, cursor shown
    struct termios Modes = {};  // set on Fd with tcsetattr
};
void SetCrashRestore(const CrashRestore* restore);

}  // namespace orblis::platform
