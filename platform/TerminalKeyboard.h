#pragma once

// The key read on the terminal: ncursesw input (keypad on, as Terminal::Start
// leaves stdscr) mapped to PC-98 key texts by KeyMap. A waiting read brings
// the terminal up to date and then sleeps in poll() on the terminal and the
// signals' wake-up pipe, so the program uses no processor time while idle;
// resizes are followed inside the wait, a forced stop ends it.

#include "model/Platform.h"
#include "platform/Terminal.h"

namespace orblis::platform {

class TerminalKeyboard : public Keyboard {
public:
    explicit TerminalKeyboard(Terminal& terminal);

    // Keys with no PC-98 meaning are dropped. With a forced stop pending, or
    // once the terminal has gone away (which marks a forced stop), returns
    // empty at once.
    Bytes ReadKey(bool wait) override;
    // Whether the last key carried Shift; on the Linux virtual console also
    // whether Shift is held down now.
    bool ShiftHeld() override;
    bool ForcedStopPending() override;

private:
    // The next mapped key that ncurses has or can read without waiting; empty
    // when there is none. Sets lastShift_.
    Bytes TakeWaitingKey();
    // Sleeps until the terminal has input or a signal arrives. Returns false
    // when the terminal has hung up.
    bool WaitForInput();

    Terminal& terminal_;
    bool linuxConsole_;
    bool lastShift_ = false;
};

}  // namespace orblis::platform
