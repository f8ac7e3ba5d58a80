#include "platform/TerminalKeyboard.h"

#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/KeyMap.h"
#include "platform/Signals.h"

#ifdef __linux__
#include <linux/tiocl.h>
#endif

namespace orblis::platform {
namespace {

bool IsLinuxConsole() {
    const char* type = std::getenv("TERM");
    return type != nullptr && std::strncmp(type, "linux", 5) == 0;
}

// The Linux console's shift state, bit 0 Shift; -1 where it cannot tell.
int ConsoleShiftState() {
#ifdef __linux__
    char request = TIOCL_GETSHIFTSTATE;
    if (::ioctl(STDIN_FILENO, TIOCLINUX, &request) == 0) return static_cast<unsigned char>(request);
#endif
    return -1;
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(Terminal& terminal)
    : terminal_(terminal), linuxConsole_(IsLinuxConsole()) {}

Bytes TerminalKeyboard::TakeWaitingKey() {
    const KeyboardKind kind = linuxConsole_ ? KeyboardKind::LinuxConsole : KeyboardKind::Xterm;
    for (;;) {
        wint_t key = 0;
        const int got = wget_wch(stdscr, &key);
        if (got == ERR) return {};
        MappedKey mapped;
        if (got == KEY_CODE_YES) {
            if (key == KEY_RESIZE) {
                terminal_.Resize();
                continue;
            }
            const char* name = keyname(static_cast<int>(key));
            if (name == nullptr) continue;
            mapped = MapKeyName(name, kind);
        } else {
            mapped = MapCharacter(static_cast<char32_t>(key));
        }
        if (mapped.Text.empty()) continue;
        lastShift_ = mapped.Shift;
        return std::move(mapped.Text);
    }
}

bool TerminalKeyboard::WaitForInput() {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
    const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    for (;;) {
        const int ready = ::poll(fds, count, -1);
        if (ready >= 0) break;
        if (errno != EINTR) return false;
        // A signal came in between: its mark is looked at by the caller.
        if (orblis::platform::ForcedStopPending()) return true;
    }
    if (count == 2 && (fds[1].revents & POLLIN) != 0) DrainWake();
    const short input = fds[0].revents;
    if ((input & (POLLERR | POLLNVAL)) != 0) return false;
    if ((input & POLLHUP) != 0 && (input & POLLIN) == 0) return false;
    if ((input & POLLIN) != 0) {
        // Readable with nothing to read is the end of the input.
        int waiting = 0;
        if (::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0) return false;
    }
    return true;
}

Bytes TerminalKeyboard::ReadKey(bool wait) {
    if (!terminal_.Held()) return {};
    for (;;) {
        if (orblis::platform::ForcedStopPending()) return {};
        if (TakeResizePending()) terminal_.Resize();
        Bytes key = TakeWaitingKey();
        if (!key.empty() || !wait) return key;
        terminal_.Present();
        if (!WaitForInput()) {
            // The terminal has gone (closed window, hang-up): nothing can be
            // read any more, so the program ends as if stopped.
            MarkForcedStop();
            return {};
        }
    }
}

bool TerminalKeyboard::ShiftHeld() {
    if (linuxConsole_) {
        const int state = ConsoleShiftState();
        if (state >= 0 && (state & 1) != 0) return true;
    }
    return lastShift_;
}

bool TerminalKeyboard::ForcedStopPending() { return orblis::platform::ForcedStopPending(); }

}  // namespace orblis::platform
