#include <errno.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/Signals.h"
#include "tests/platform/InChild.h"

namespace orblis::platform {
namespace {

using orblis::testing::InChild;

bool Woken() {
    struct pollfd fd = {WakeFd(), POLLIN, 0};
    return poll(&fd, 1, 0) == 1;
}

std::string YesNo(bool b) { return b ? "yes" : "no"; }

TEST(SignalsTest, ForcedStopSignalsMarkAndWake) {
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        std::string report = InChild([signal] {
            InstallSignalHandlers();
            std::string r = "before " + YesNo(ForcedStopPending()) + "/" + YesNo(Woken());
            raise(signal);
            r += ", after " + YesNo(ForcedStopPending()) + "/" + YesNo(Woken());
            DrainWake();
            r += ", drained " + YesNo(ForcedStopPending()) + "/" + YesNo(Woken());
            return r;
        });
        EXPECT_EQ(report, "before no/no, after yes/yes, drained yes/no") << strsignal(signal);
    }
}

TEST(SignalsTest, ResizeIsMarkedOnceAndWakes) {
    std::string report = InChild([] {
        InstallSignalHandlers();
        raise(SIGWINCH);
        raise(SIGWINCH);
        std::string r = "woken " + YesNo(Woken());
        r += ", first " + YesNo(TakeResizePending());
        r += ", second " + YesNo(TakeResizePending());
        r += ", forced " + YesNo(ForcedStopPending());
        return r;
    });
    EXPECT_EQ(report, "woken yes, first yes, second no, forced no");
}

TEST(SignalsTest, MarkForcedStopWakesAWait) {
    std::string report = InChild([] {
        InstallSignalHandlers();
        MarkForcedStop();
        return YesNo(ForcedStopPending()) + "/" + YesNo(Woken());
    });
    EXPECT_EQ(report, "yes/yes");
}

TEST(SignalsTest, TheShellsSignalKeysAreIgnoredWhileItRuns) {
    std::string report = InChild([] {
        InstallSignalHandlers();
        IgnoreTerminalSignals(true);
        raise(SIGQUIT);
        raise(SIGINT);  // would end the process if it were not ignored
        std::string r = "while ignored " + YesNo(ForcedStopPending());
        IgnoreTerminalSignals(false);
        struct sigaction interrupt {};
        sigaction(SIGINT, nullptr, &interrupt);
        r += ", SIGINT back to the forced stop " +
             YesNo(interrupt.sa_handler != SIG_DFL && interrupt.sa_handler != SIG_IGN);
        raise(SIGQUIT);
        r += ", after " + YesNo(ForcedStopPending());
        return r;
    });
    EXPECT_EQ(report, "while ignored no, SIGINT back to the forced stop yes, after yes");
}

TEST(SignalsTest, AnInterruptIgnoredFromTheStartStaysIgnoredAndAChildsEndWakes) {
    std::string report = InChild([] {
        signal(SIGINT, SIG_IGN);
        InstallSignalHandlers();
        raise(SIGINT);
        std::string r = "forced " + YesNo(ForcedStopPending());
        const pid_t child = fork();
        if (child == 0) _exit(0);
        struct pollfd fd = {WakeFd(), POLLIN, 0};
        int ready;
        while ((ready = poll(&fd, 1, 10000)) < 0 && errno == EINTR) {
        }
        r += ", woken by the child " + YesNo(ready == 1);
        waitpid(child, nullptr, 0);
        return r;
    });
    EXPECT_EQ(report, "forced no, woken by the child yes");
}

TEST(SignalsTest, ABrokenPipeIsAnErrorNotTheEnd) {
    std::string report = InChild([] {
        InstallSignalHandlers();
        int fds[2];
        if (pipe(fds) != 0) {
            return std::string("pipe failed");
        }
        close(fds[0]);
        ssize_t n = write(fds[1], "x", 1);
        std::string r = "write " + std::to_string(n) + " " + (errno == EPIPE ? "EPIPE" : "other");
        // Caught, not ignored: a program started from here gets the default.
        struct sigaction action {};
        sigaction(SIGPIPE, nullptr, &action);
        r += ", ignored " + YesNo(action.sa_handler == SIG_IGN);
        return r;
    });
    EXPECT_EQ(report, "write -1 EPIPE, ignored no");
}

}  // namespace
}  // namespace orblis::platform
