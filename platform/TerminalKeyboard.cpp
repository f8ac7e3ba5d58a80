#include "platform/TerminalKeyboard.h"

#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/KeyMap.h"
#include "platform/Signals.h"

#ifdef __linux__
#include <linux/tiocl.h>
#endif

namespace orblis::platform {
namespace {

using Clock = std::chrono::steady_clock;

std::string_view TerminalType() {
    const char* type = std::getenv("TERM");
    return type != nullptr ? type : "";
}

// The Linux console's shift state, bit 0 Shift; -1 where it cannot tell.
int ConsoleShiftState() {
#ifdef __linux__
    char request = TIOCL_GETSHIFTSTATE;
    if (::ioctl(STDIN_FILENO, TIOCLINUX, &request) == 0) return static_cast<unsigned char>(request);
#endif
    return -1;
}

// The key sequences the terminfo entry lists, as ncurses has taken them in
// (standard keys and xterm's extended names alike), with what each delivers.
KeySequenceReader::ListedKeys TerminfoKeys(KeyboardKind kind) {
    KeySequenceReader::ListedKeys keys;
    // Extended names get the codes after KEY_MAX, one per capability.
    constexpr int LastCode = KEY_MAX + 1024;
    for (int code = KEY_MIN; code <= LastCode; ++code) {
        for (int count = 0;; ++count) {
            char* sequence = keybound(code, count);
            if (sequence == nullptr) break;
            const char* name = keyname(code);
            if (sequence[0] == '\x1B' && name != nullptr) {
                keys.emplace(sequence, MapKeyName(name, kind));
            }
            std::free(sequence);
        }
    }
    return keys;
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(Terminal& terminal)
    : terminal_(terminal),
      kind_(KeyboardKindOf(TerminalType())),
      linuxConsole_(TerminalType().starts_with("linux")) {}

bool TerminalKeyboard::ReadWaiting() {
    for (;;) {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&fd, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (fd.revents & (POLLERR | POLLNVAL)) != 0) return false;
        if (ready == 0) return true;
        char buffer[512];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return true;
        // Readable with nothing to read is the end of the input; EIO follows
        // a hang-up.
        if (got <= 0) return false;
        reader_->Feed(std::string_view(buffer, static_cast<size_t>(got)));
        lastInput_ = Clock::now();
    }
}

bool TerminalKeyboard::WaitForInput(std::optional<std::chrono::milliseconds> timeout) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
    const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    const int ready = ::poll(fds, count, timeout ? static_cast<int>(timeout->count()) : -1);
    // A signal came in between, or the time is up: the caller looks again.
    if (ready <= 0) return ready == 0 || errno == EINTR;
    if (count == 2 && (fds[1].revents & POLLIN) != 0) DrainWake();
    const short input = fds[0].revents;
    if ((input & (POLLERR | POLLNVAL)) != 0) return false;
    if ((input & POLLHUP) != 0 && (input & POLLIN) == 0) return false;
    return true;
}

void TerminalKeyboard::StopAndContinue() {
    terminal_.Suspend();
    StopUntilContinued();
    terminal_.Resume();
}

Bytes TerminalKeyboard::ReadKey(bool wait) {
    if (!terminal_.Held()) return {};
    if (!reader_) reader_.emplace(kind_, TerminfoKeys(kind_));
    for (;;) {
        if (orblis::platform::ForcedStopPending()) return {};
        if (TakeStopRequest()) StopAndContinue();
        const bool noticeShown = terminal_.TooSmall();
        if (TakeResizePending()) terminal_.Resize();
        if (!ReadWaiting()) {
            // The terminal has gone (closed window, hang-up): nothing can be
            // read any more, so the program ends as if stopped.
            MarkForcedStop();
            return {};
        }
        // While the notice stands in for the screen, nothing typed is acted
        // on, then or later. Keys that come with a resize may have been typed
        // just before it or just after: they count when the screen stood on
        // either side.
        if (noticeShown && terminal_.TooSmall()) reader_->Clear();
        const Clock::duration waited = Clock::now() - lastInput_;
        while (std::optional<MappedKey> key = reader_->Next(waited >= EscapeDelay)) {
            if (key->Text.empty()) continue;
            lastShift_ = key->Shift;
            return std::move(key->Text);
        }
        if (!wait) return {};
        terminal_.Present();
        std::optional<std::chrono::milliseconds> timeout;
        if (reader_->Holding()) {
            // Rounded up, so that the wait does not end just short of the delay.
            timeout = std::chrono::ceil<std::chrono::milliseconds>(EscapeDelay - waited);
        }
        if (!WaitForInput(timeout)) {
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
