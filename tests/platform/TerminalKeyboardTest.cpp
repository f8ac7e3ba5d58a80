#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Signals.h"
#include "platform/Terminal.h"
#include "platform/TerminalKeyboard.h"
#include "screen/Console.h"

namespace orblis::platform {
namespace {

// What the parent does once the child's report holds Expect.
struct Step {
    std::string Expect;
    std::function<void(int& master, pid_t child)> Act;  // may close master (-1)
};

struct Session {
    std::string Report;  // what the child wrote to its report pipe
    int Status = -1;
    bool TimedOut = false;
};

// Runs body in a child on an xterm-like pseudo-terminal of 25x80 and plays
// steps against it; the child reports through the descriptor it is given.
Session RunOnTerminal(const std::function<void(int report)>& body, const std::vector<Step>& steps) {
    Session session;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return session;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    std::fflush(stdout);
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        ::close(pipeEnds[0]);
        ::setenv("TERM", "xterm-256color", 1);
        try {
            body(pipeEnds[1]);
        } catch (const std::exception& error) {
            const std::string text = std::string("exception: ") + error.what();
            [[maybe_unused]] ssize_t n = ::write(pipeEnds[1], text.data(), text.size());
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    size_t step = 0;
    size_t searchFrom = 0;
    bool reportOpen = true;
    while (reportOpen) {
        if (step < steps.size()) {
            const size_t at = session.Report.find(steps[step].Expect, searchFrom);
            if (at != std::string::npos) {
                searchFrom = at + steps[step].Expect.size();
                steps[step++].Act(master, pid);
                continue;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            session.TimedOut = true;
            break;
        }
        // The terminal's output is drained so that the child never blocks.
        pollfd fds[2] = {{pipeEnds[0], POLLIN, 0}, {master, POLLIN, 0}};
        if (::poll(fds, master >= 0 ? 2 : 1, 100) <= 0) continue;
        char buffer[4096];
        if (fds[0].revents != 0) {
            const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
            if (n <= 0) reportOpen = false;
            if (n > 0) session.Report.append(buffer, static_cast<size_t>(n));
        }
        if (master >= 0 && fds[1].revents != 0 && ::read(master, buffer, sizeof buffer) <= 0) {
            ::close(master);
            master = -1;
        }
    }
    ::close(pipeEnds[0]);
    if (session.TimedOut) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (master >= 0) ::close(master);
    session.Status = status;
    return session;
}

void Report(int fd, const std::string& text) {
    [[maybe_unused]] ssize_t n = ::write(fd, text.data(), text.size());
}

// A key text as hex bytes, with "+shift" when the key carried Shift.
std::string Describe(const Bytes& key, bool shift) {
    std::string text;
    char hex[4];
    for (unsigned char byte : key) {
        std::snprintf(hex, sizeof hex, "%02X", byte);
        if (!text.empty()) text += ' ';
        text += hex;
    }
    return text + (shift ? "+shift" : "") + "\n";
}

// The child's side: takes the terminal, then reports each key read (waiting)
// until "q", or "stopped" when a read came back empty.
void ReportKeys(int report) {
    InstallSignalHandlers();
    Console console;
    Terminal terminal(console);
    terminal.Start();
    TerminalKeyboard keyboard(terminal);
    Report(report, keyboard.ReadKey(false).empty() ? "ready\n" : "key before any was typed\n");
    for (;;) {
        const Bytes key = keyboard.ReadKey(true);
        if (key.empty()) {
            Report(report, keyboard.ForcedStopPending() ? "stopped\n" : "empty\n");
            break;
        }
        if (key == "q") break;
        Report(report, Describe(key, keyboard.ShiftHeld()));
    }
    terminal.Stop(false);
    Report(report, "done\n");
}

std::function<void(int&, pid_t)> Type(std::string bytes) {
    return [bytes](int& master, pid_t) {
        [[maybe_unused]] ssize_t n = ::write(master, bytes.data(), bytes.size());
    };
}

TEST(TerminalKeyboard, TerminalKeysArriveAsPc98KeyTexts) {
    // xterm's sequences for the keys, with the keypad transmitting, and the
    // forms of other terminals that its terminfo entry does not list; End,
    // Alt+a and an unknown sequence deliver nothing. A lone ESC is the Esc key
    // once nothing has followed it for the escape delay.
    const Session session =
        RunOnTerminal(ReportKeys, {{"ready\n",
                                    Type("\x1BOA"     // up
                                         "\x1B[1;2A"  // Shift+up
                                         "\x1B[1;2H"  // Shift+Home
                                         "\x1BOQ"     // F2
                                         "\x1B[1;2P"  // Shift+F1
                                         "\x1B[6~"    // Page Down
                                         "\x1BOF"     // End
                                         "\x1B[3;5~"  // Ctrl+Delete
                                         "\x1B[1;6C"  // Ctrl+Shift+right
                                         "\x1BOM"     // keypad Enter
                                         "\x1B[1~"    // Home (tmux, screen, PuTTY)
                                         "\x1B"
                                         "a"               // Alt+a
                                         "\x1B[99~"        // no key
                                         "\x1B[13~"        // F3 (PuTTY)
                                         "\xEF\xBD\x99"    // full-width y
                                         "\xEF\xBD\xBF"    // half-width so
                                         "\xC2\xA5"        // yen sign
                                         "\x7F\r\x03\x1A"  // Backspace, Enter, Ctrl+C, Ctrl+Z
                                         "\x1B")},         // Esc
                                   {"1B\n", Type("q")}});
    EXPECT_FALSE(session.TimedOut);
    EXPECT_EQ(session.Report,
              "ready\n"
              "00 48\n"
              "00 48+shift\n"
              "00 47+shift\n"
              "00 3C\n"
              "00 54+shift\n"
              "00 51\n"
              "00 53\n"
              "00 4D+shift\n"
              "0D\n"
              "00 47\n"
              "00 3D\n"
              "82 99\n"
              "BF\n"
              "5C\n"
              "08\n"
              "0D\n"
              "03\n"
              "1A\n"
              "1B\n"
              "done\n");
}

// The VT52 sends its arrows as ESC and a letter, which would be Alt with a
// letter anywhere else: its terminfo entry says what they are.
TEST(TerminalKeyboard, KeysTheTerminfoEntryListsCountBesides) {
    const Session session = RunOnTerminal(
        [](int report) {
            ::setenv("TERM", "vt52", 1);
            ReportKeys(report);
        },
        {{"ready\n", Type("\x1B"
                          "A\x1B"
                          "D\x1B"
                          "a\x1B[Bq")}});
    EXPECT_FALSE(session.TimedOut);
    EXPECT_EQ(session.Report, "ready\n00 48\n00 4B\n00 50\ndone\n");
}

// Ticks of processor time the process has used (user and system).
long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long user = 0;
    long system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stol(field);
        if (i == 15) system = std::stol(field);
    }
    return user + system;
}

TEST(TerminalKeyboard, WaitingUsesNoProcessorTimeAndFollowsResizes) {
    long idleTicks = -1;
    const Session session =
        RunOnTerminal(ReportKeys, {{"ready\n",
                                    [&](int& master, pid_t child) {
                                        const long before = CpuTicks(child);
                                        std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                        idleTicks = CpuTicks(child) - before;
                                        winsize size{};
                                        size.ws_row = 30;
                                        size.ws_col = 100;
                                        ::ioctl(master, TIOCSWINSZ, &size);
                                        Type("a")(master, child);
                                    }},
                                   {"61\n", Type("q")}});
    EXPECT_FALSE(session.TimedOut);
    EXPECT_EQ(session.Report, "ready\n61\ndone\n");
    EXPECT_GE(idleTicks, 0);
    EXPECT_LE(idleTicks, 2);
}

TEST(TerminalKeyboard, ForcedStopKeyEndsTheWait) {
    const Session session = RunOnTerminal(ReportKeys, {{"ready\n", Type("\x1C")}});
    EXPECT_FALSE(session.TimedOut);
    EXPECT_EQ(session.Report, "ready\nstopped\ndone\n");
}

// With SIGHUP ignored, only the key read can notice that the terminal has
// gone; it must end the wait as a forced stop instead of spinning.
TEST(TerminalKeyboard, TerminalThatHangsUpEndsTheWaitAsAForcedStop) {
    const Session session = RunOnTerminal(
        [](int report) {
            InstallSignalHandlers();
            ::signal(SIGHUP, SIG_IGN);
            Console console;
            Terminal terminal(console);
            terminal.Start();
            TerminalKeyboard keyboard(terminal);
            Report(report, "ready\n");
            const Bytes key = keyboard.ReadKey(true);
            Report(report, key.empty() && keyboard.ForcedStopPending() ? "stopped\n" : "key\n");
        },
        {{"ready\n", [](int& master, pid_t) {
              ::close(master);
              master = -1;
          }}});
    EXPECT_FALSE(session.TimedOut);
    EXPECT_EQ(session.Report, "ready\nstopped\n");
}

}  // namespace
}  // namespace orblis::platform
