#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>

#include "model/Platform.h"
#include "model/Texts.h"
#include "platform/Signals.h"
#include "platform/Terminal.h"
#include "screen/Console.h"

namespace orblis::platform {
namespace {

// What a child process drawing into a pseudo-terminal left behind.
struct PtyRun {
    std::string Output;  // every byte the child sent to the terminal
    std::string Report;  // what the child wrote to its report pipe
    int Status = 0;      // as waitpid gives it
    struct termios ModesAfter {};
};

// Runs child in a new process whose standard input and output are a pseudo-
// terminal of the size given, and collects what it writes until it has ended.
PtyRun RunInPty(unsigned short rows, unsigned short columns,
                const std::function<void(int report)>& child) {
    PtyRun run;
    int reportPipe[2];
    if (pipe(reportPipe) != 0) {
        ADD_FAILURE() << "pipe";
        return run;
    }
    struct winsize size {};
    size.ws_row = rows;
    size.ws_col = columns;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty";
        return run;
    }
    if (pid == 0) {
        close(reportPipe[0]);
        setenv("TERM", "xterm-256color", 1);
        struct rlimit noCore {};
        setrlimit(RLIMIT_CORE, &noCore);
        try {
            child(reportPipe[1]);
        } catch (const std::exception& e) {
            std::string text = std::string("exception: ") + e.what();
            [[maybe_unused]] ssize_t n = write(reportPipe[1], text.data(), text.size());
        }
        _exit(0);
    }
    close(reportPipe[1]);
    // Held open so that the terminal's modes can be read after the child ended.
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);

    time_t deadline = time(nullptr) + 20;
    bool ended = false;
    for (;;) {
        struct pollfd fds[2] = {{master, POLLIN, 0}, {reportPipe[0], POLLIN, 0}};
        int ready = poll(fds, 2, ended ? 0 : 50);
        char buffer[4096];
        bool got = false;
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                run.Output.append(buffer, static_cast<size_t>(n));
                got = true;
            }
        }
        if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
            ssize_t n = read(reportPipe[0], buffer, sizeof buffer);
            if (n > 0) {
                run.Report.append(buffer, static_cast<size_t>(n));
                got = true;
            }
        }
        if (ended && !got) {
            break;  // the child is gone and everything it wrote has been read
        }
        if (!ended && waitpid(pid, &run.Status, WNOHANG) == pid) {
            ended = true;
        }
        if (!ended && time(nullptr) > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &run.Status, 0);
            ADD_FAILURE() << "the child did not end";
            ended = true;
        }
    }
    if (slave >= 0) {
        tcgetattr(slave, &run.ModesAfter);
        close(slave);
    }
    close(master);
    close(reportPipe[0]);
    return run;
}

// Marks in the child's output, written straight to the terminal between steps.
void Mark(int n) {
    std::string text = "<<" + std::to_string(n) + ">>";
    [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
}

// The output between mark from and mark to (0: the start, -1: the end).
std::string Between(const std::string& output, int from, int to) {
    size_t begin = 0;
    if (from > 0) {
        std::string mark = "<<" + std::to_string(from) + ">>";
        begin = output.find(mark);
        if (begin == std::string::npos) {
            return "(no mark " + mark + ")";
        }
        begin += mark.size();
    }
    size_t end = output.size();
    if (to > 0) {
        end = output.find("<<" + std::to_string(to) + ">>", begin);
        if (end == std::string::npos) {
            return "(no mark " + std::to_string(to) + ")";
        }
    }
    return output.substr(begin, end - begin);
}

void Report(int fd, const std::string& text) {
    [[maybe_unused]] ssize_t n = write(fd, text.data(), text.size());
}

// A screen with something in every row: a frame line, lower-case text in each
// colour, so that every later upper-case change differs from what was there.
void FillModel(Console& model) {
    model.MoveCursor(1, 1);
    model.SetColour(3);
    model.WriteText("\x9C");
    for (int i = 0; i < 78; ++i) {
        model.WriteText("\x95");
    }
    model.WriteText("\x9D");
    for (int row = 2; row <= 25; ++row) {
        model.MoveCursor(row, 1);
        model.SetColour(row % 16);
        model.WriteText(std::string(80, static_cast<char>('a' + row % 26)));
    }
}

TEST(TerminalTest, APresentAfterATwoRowChangeSendsOnlyTheChange) {
    PtyRun run = RunInPty(25, 80, [](int) {
        Console model;
        FillModel(model);
        Terminal terminal(model);
        terminal.Start();
        terminal.Present();
        Mark(1);
        model.SetColour(7);
        model.MoveCursor(5, 20);
        model.WriteText("CHANGED-ONE");
        model.MoveCursor(10, 20);
        model.WriteText("CHANGED-TWO");
        terminal.Present();
        Mark(2);
        terminal.Present();
        Mark(3);
        terminal.Stop(false);
    });
    std::string full = Between(run.Output, 0, 1);
    std::string change = Between(run.Output, 1, 2);
    std::string nothing = Between(run.Output, 2, 3);

    EXPECT_NE(full.find("\xE2\x95\xAD\xE2\x94\x80"), std::string::npos);  // ╭─
    EXPECT_NE(full.find(std::string(10, 'h')), std::string::npos);
    EXPECT_NE(change.find("CHANGED-ONE"), std::string::npos) << change;
    EXPECT_NE(change.find("CHANGED-TWO"), std::string::npos) << change;
    EXPECT_LT(change.size() * 10, full.size()) << change;
    EXPECT_LT(nothing.size(), 8u) << nothing;
}

TEST(TerminalTest, ColourCodesAreForegroundOnBlackOrBlackOnColour) {
    PtyRun run = RunInPty(25, 80, [](int) {
        Console model;
        Terminal terminal(model);
        terminal.Start();
        terminal.Present();
        Mark(1);
        model.MoveCursor(3, 1);
        model.SetColour(1);  // blue on black
        model.WriteText("B");
        terminal.Present();
        Mark(2);
        model.SetColour(12);  // black on red
        model.WriteText("R");
        terminal.Present();
        Mark(3);
        terminal.Stop(false);
    });
    EXPECT_NE(Between(run.Output, 1, 2).find("\x1B[34m"), std::string::npos);
    std::string reverse = Between(run.Output, 2, 3);
    EXPECT_NE(reverse.find("\x1B[30m"), std::string::npos) << reverse;
    EXPECT_NE(reverse.find("\x1B[41m"), std::string::npos) << reverse;
}

TEST(TerminalTest, BytesFromADiscNeverReachTheTerminalRaw) {
    PtyRun run = RunInPty(25, 80, [](int) {
        Console model;
        Terminal terminal(model);
        terminal.Start();
        terminal.Present();
        Mark(1);
        model.MoveCursor(12, 5);
        model.WriteData("\x1B[2J\x1B]0;pwned\x07\x0E\x0D\x0A\x08\x7F|");
        terminal.Present();
        Mark(2);
        terminal.Stop(false);
    });
    std::string change = Between(run.Output, 1, 2);
    EXPECT_NE(change.find("\xEF\xBF\xBD[2J\xEF\xBF\xBD]0;pwned"), std::string::npos) << change;
    EXPECT_EQ(change.find("\x1B[2J"), std::string::npos);
    for (char control : {'\x07', '\x0E', '\x08', '\x7F', '\x0A'}) {
        EXPECT_EQ(change.find(control), std::string::npos) << static_cast<int>(control);
    }
    EXPECT_EQ(run.Output.find("\x1B]"), std::string::npos);
}

TEST(TerminalTest, ASmallTerminalShowsTheNoticeUntilItIsLargeEnough) {
    PtyRun run = RunInPty(20, 60, [](int report) {
        InstallSignalHandlers();
        Console model;
        model.MoveCursor(3, 10);
        model.WriteText("HELLO");
        Terminal terminal(model);
        terminal.Start();
        terminal.Present();
        Mark(1);
        struct winsize size {};
        size.ws_row = 25;
        size.ws_col = 80;
        ioctl(STDOUT_FILENO, TIOCSWINSZ, &size);
        Report(report, TakeResizePending() ? "resize marked\n" : "no resize mark\n");
        terminal.Resize();
        Mark(2);
        terminal.Stop(false);
    });
    std::string small = Between(run.Output, 0, 1);
    std::string large = Between(run.Output, 1, 2);
    EXPECT_NE(small.find("ORBLIS needs a terminal of at least 80x24"), std::string::npos);
    EXPECT_EQ(small.find("HELLO"), std::string::npos);
    EXPECT_NE(large.find("HELLO"), std::string::npos) << large;
    EXPECT_EQ(run.Report, "resize marked\n");
}

std::string DescribeModes(const struct termios& modes) {
    auto flag = [](bool on) { return on ? "on" : "off"; };
    auto key = [](cc_t c) {
        return c == _POSIX_VDISABLE ? std::string("none") : std::to_string(static_cast<int>(c));
    };
    return std::string("ICANON ") + flag(modes.c_lflag & ICANON) + ", ECHO " +
           flag(modes.c_lflag & ECHO) + ", ISIG " + flag(modes.c_lflag & ISIG) + ", IXON " +
           flag(modes.c_iflag & IXON) + ", INTR " + key(modes.c_cc[VINTR]) + ", QUIT " +
           key(modes.c_cc[VQUIT]) + ", SUSP " + key(modes.c_cc[VSUSP]) + ", LNEXT " +
           key(modes.c_cc[VLNEXT]) + ", DISCARD " + key(modes.c_cc[VDISCARD]) + "\n";
}

TEST(TerminalTest, ModesWhileHeldSuspendedAndAfterStop) {
    PtyRun run = RunInPty(25, 80, [](int report) {
        Console model;
        model.MoveCursor(2, 1);
        model.WriteText("BROWSING");
        Terminal terminal(model);
        struct termios modes {};
        tcgetattr(STDIN_FILENO, &modes);
        Report(report, "before:    " + DescribeModes(modes));
        terminal.Start();
        tcgetattr(STDIN_FILENO, &modes);
        Report(report, "held:      " + DescribeModes(modes));
        terminal.Present();
        terminal.Suspend();
        tcgetattr(STDIN_FILENO, &modes);
        Report(report, "suspended: " + DescribeModes(modes));
        Mark(1);
        terminal.Resume();
        tcgetattr(STDIN_FILENO, &modes);
        Report(report, "resumed:   " + DescribeModes(modes));
        Mark(2);
        terminal.Stop(false);
        tcgetattr(STDIN_FILENO, &modes);
        Report(report, "stopped:   " + DescribeModes(modes));
    });
    const std::string normal =
        "ICANON on, ECHO on, ISIG on, IXON on, INTR 3, QUIT 28, SUSP 26, LNEXT 22, DISCARD 15\n";
    const std::string held =
        "ICANON off, ECHO off, ISIG on, IXON off, INTR none, QUIT 28, SUSP none, LNEXT none, "
        "DISCARD none\n";
    EXPECT_EQ(run.Report, "before:    " + normal + "held:      " + held + "suspended: " + normal +
                              "resumed:   " + held + "stopped:   " + normal);
    // Suspended on the normal screen with the keypad in its normal mode; taken
    // back, keypad transmit mode again and the screen drawn whole.
    const std::string suspended = Between(run.Output, 0, 1);
    EXPECT_NE(suspended.find("\x1B[?1049l"), std::string::npos);
    const size_t keypadOff = suspended.rfind("\x1B[?1l\x1B>");
    ASSERT_NE(keypadOff, std::string::npos) << suspended;
    EXPECT_GT(keypadOff, suspended.rfind("\x1B[?1h\x1B=")) << suspended;
    std::string resumed = Between(run.Output, 1, 2);
    EXPECT_NE(resumed.find("\x1B[?1049h"), std::string::npos) << resumed;
    EXPECT_NE(resumed.find("\x1B[?1h\x1B="), std::string::npos) << resumed;
    EXPECT_NE(resumed.find("BROWSING"), std::string::npos) << resumed;
}

TEST(TerminalTest, StopWithRowsLeavesTheBannerOnTheNormalScreen) {
    PtyRun run = RunInPty(25, 80, [](int) {
        Console model;
        Terminal terminal(model);
        terminal.Start();
        terminal.Present();
        model.SetColour(7);
        model.WriteText("\x0C");
        model.MoveCursor(1, 1);
        model.WriteLine(Title);
        model.WriteText(ForcedReason);
        model.WriteLine(EndedText);
        terminal.Present();
        Mark(1);
        terminal.Stop(true);
    });
    std::string end = Between(run.Output, 1, -1);
    size_t normalScreen = end.find("\x1B[?1049l");
    ASSERT_NE(normalScreen, std::string::npos) << end;
    const std::string banner = "ORBLIS Ver1.00\r\n強制終了しました。\r\n";
    ASSERT_GE(end.size(), banner.size());
    EXPECT_EQ(end.substr(end.size() - banner.size()), banner);
    EXPECT_LE(normalScreen, end.size() - banner.size());
}

TEST(TerminalTest, ACrashGivesTheTerminalBackBeforeTheSignalTakesItsCourse) {
    PtyRun run = RunInPty(25, 80, [](int) {
        InstallSignalHandlers();
        Console model;
        Terminal terminal(model);
        terminal.Start();
        terminal.Present();
        Mark(1);
        abort();
    });
    ASSERT_TRUE(WIFSIGNALED(run.Status));
    EXPECT_EQ(WTERMSIG(run.Status), SIGABRT);
    std::string last = Between(run.Output, 1, -1);
    EXPECT_NE(last.find("\x1B[?1049l"), std::string::npos) << last;  // normal screen
    EXPECT_NE(last.find("\x1B[?25h"), std::string::npos) << last;    // cursor shown
    EXPECT_TRUE(run.ModesAfter.c_lflag & ICANON);
    EXPECT_TRUE(run.ModesAfter.c_lflag & ECHO);
    EXPECT_EQ(run.ModesAfter.c_cc[VINTR], 3);
}

}  // namespace
}  // namespace orblis::platform
