#pragma once

// The signals ORBLIS takes: SIGQUIT (Ctrl+\ on the terminal, the forced-stop
// key), SIGTERM and SIGHUP mark a forced stop; SIGWINCH marks a resize; a crash
// signal restores the terminal and then takes its default action. Handlers only
// set marks and write one byte to a wake-up pipe, so a blocked wait can poll it.

namespace orblis::platform {

// Installs every handler; call once, before the terminal is taken.
void InstallSignalHandlers();

bool ForcedStopPending();
void MarkForcedStop();

// Returns whether a resize arrived since the last call, and clears the mark.
bool TakeResizePending();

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
struct CrashRestore;
void SetCrashRestore(const CrashRestore* restore);

}  // namespace orblis::platform
