#pragma once

// The key read on the terminal. The bytes the terminal sends are read as they
// come and taken apart by a KeySequenceReader (the terminal's keys by their
// grammar and by the terminfo entry) into PC-98 key texts. A waiting read
// brings the terminal up to date and then sleeps in poll() on the terminal and
// the signals' wake-up pipe, so the program uses no processor time while idle;
// a byte that could begin a longer sequence is held for the escape delay.
// Inside the wait resizes are followed, a stop asked from outside (SIGTSTP) is
// carried out, and a forced stop ends the wait.

#include <chrono>
#include <optional>

#include "model/Platform.h"
#include "platform/KeySequences.h"
#include "platform/Terminal.h"

namespace orblis::platform {

// How long an ESC waits for the rest of a sequence before it counts as the
// Esc key (ncurses would wait a whole second).
inline constexpr std::chrono::milliseconds EscapeDelay{25};

class TerminalKeyboard : public Keyboard {
public:
    explicit TerminalKeyboard(Terminal& terminal);

    // Keys with no PC-98 meaning are dropped, and so is every key typed while
    // the terminal is too small for the screen. With a forced stop pending, or
    // once the terminal has gone away (which marks a forced stop), returns
    // empty at once.
    Bytes ReadKey(bool wait) override;
    // Whether the last key carried Shift; on the Linux virtual console also
    // whether Shift is held down now.
    bool ShiftHeld() override;
    bool ForcedStopPending() override;

private:
    // Reads what the terminal has sent, without waiting. Returns false when
    // the terminal has gone.
    bool ReadWaiting();
    // Sleeps until the terminal has input, a signal arrives or timeout has
    // passed (none: no limit). Returns false when the terminal has hung up.
    bool WaitForInput(std::optional<std::chrono::milliseconds> timeout);
    // Gives the terminal back, lets the process stop as SIGTSTP asked, and
    // takes the terminal back whole when it is continued.
    void StopAndContinue();

    Terminal& terminal_;
    KeyboardKind kind_;
    bool linuxConsole_;
    bool lastShift_ = false;
    // Made once the terminal is held, since it takes in the keys of the
    // terminfo entry.
    std::optional<KeySequenceReader> reader_;
    std::chrono::steady_clock::time_point lastInput_;  // when the last byte came
};

}  // namespace orblis::platform
