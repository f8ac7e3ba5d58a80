// The wait for a child program: its end learnt with a pidfd and without, its
// first error line, a forced stop that ends it (SIGTERM to its group, SIGKILL
// for one that will not go), and the reader's reports shown late enough,
// seldom enough, and never when they are not reports.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChildWait.h"
#include "platform/Signals.h"
#include "tests/platform/InChild.h"

namespace orblis::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using orblis::testing::InChild;

std::string YesNo(bool b) { return b ? "yes" : "no"; }

void Say(int fd, std::string_view text) {
    [[maybe_unused]] ssize_t n = ::write(fd, text.data(), text.size());
}

// Whether process pid has gone (or is only waiting to be reaped), looking for
// up to five seconds.
bool Gone(pid_t pid) {
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string field, name, state;
        if (!(stat >> field >> name >> state) || state == "Z") return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Starts body in a child whose standard error is a pipe; the reading end is
// handed to the wait.
pid_t StartChild(ChildWait*& wait, std::optional<ChildWait>& holder, bool usePidfd, bool ownGroup,
                 const std::function<void()>& body) {
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // As a program started by exec would: ORBLIS's handlers are its own.
        for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGCHLD}) ::signal(signal, SIG_DFL);
        if (ownGroup) ::setpgid(0, 0);
        ::dup2(errors[1], STDERR_FILENO);
        body();
        ::_exit(0);
    }
    ::close(errors[1]);
    holder.emplace(pid, ownGroup, "child", usePidfd);
    wait = &*holder;
    wait->WatchErrors(posix::UniqueFd(errors[0]));
    return pid;
}

TEST(ChildWait, TheEndAndTheFirstErrorLineAreLearntWithAPidfdAndWithout) {
    const struct {
        const char* what;
        std::function<void()> body;
        int exitStatus;  // -1: ended by signal
        int signal;
        std::string firstLine;
    } cases[] = {
        {"exits",
         [] {
             Say(2, "first line\r\nsecond line\n");
             ::_exit(3);
         },
         3, 0, "first line"},
        {"killed", [] { ::raise(SIGUSR1); }, -1, SIGUSR1, ""},
        {"slow",
         [] {
             std::this_thread::sleep_for(300ms);
             Say(2, "late");
         },
         0, 0, "late"},
        // A line longer than the screen could ever show is cut; the rest is read.
        {"long line", [] { Say(2, std::string(5000, 'x') + "\n" + std::string(200000, 'y')); }, 0,
         0, std::string(1024, 'x')},
    };
    for (const bool usePidfd : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (usePidfd ? " with a pidfd" : " without"));
            ChildWait* wait = nullptr;
            std::optional<ChildWait> holder;
            ASSERT_GT(StartChild(wait, holder, usePidfd, false, c.body), 0);
            const int status = wait->Wait();
            if (c.exitStatus >= 0) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitStatus) << status;
            } else {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
            }
            EXPECT_EQ(wait->FirstErrorLine(), c.firstLine);
        }
    }
}

TEST(ChildWait, AForcedStopEndsTheChildsProcessGroupAndThenTheWait) {
    for (const bool usePidfd : {true, false}) {
        const std::string report = InChild([usePidfd] {
            InstallSignalHandlers();
            int pids[2];
            if (::pipe(pids) != 0) return std::string("pipe failed");
            ChildWait* wait = nullptr;
            std::optional<ChildWait> holder;
            StartChild(wait, holder, usePidfd, true, [&pids] {
                const pid_t grandchild = ::fork();
                if (grandchild == 0) {
                    ::sleep(30);
                    ::_exit(0);
                }
                Say(pids[1], std::to_string(grandchild) + "\n");
                Say(2, "stopping\n");
                ::kill(::getppid(), SIGQUIT);
                ::sleep(30);
            });
            ::close(pids[1]);
            char text[32] = {};
            [[maybe_unused]] ssize_t n = ::read(pids[0], text, sizeof text - 1);
            const pid_t grandchild = std::atoi(text);
            const auto start = Clock::now();
            const int status = wait->Wait();
            std::string r =
                "ended by SIGTERM " + YesNo(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
            r += ", within the grace " + YesNo(Clock::now() - start < StopGrace);
            r += ", its group too " + YesNo(grandchild > 0 && Gone(grandchild));
            r += ", line " + wait->FirstErrorLine();
            r += ", still marked " + YesNo(ForcedStopPending());
            return r;
        });
        EXPECT_EQ(report,
                  "ended by SIGTERM yes, within the grace yes, its group too yes, line stopping, "
                  "still marked yes")
            << (usePidfd ? "with a pidfd" : "without");
    }
}

TEST(ChildWait, AChildThatIgnoresSigtermIsKilledAfterTheGrace) {
    const std::string report = InChild([] {
        InstallSignalHandlers();
        ChildWait* wait = nullptr;
        std::optional<ChildWait> holder;
        const auto start = Clock::now();
        StartChild(wait, holder, true, true, [] {
            ::signal(SIGTERM, SIG_IGN);
            ::kill(::getppid(), SIGTERM);
            ::sleep(30);
        });
        const int status = wait->Wait();
        std::string r = "killed " + YesNo(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        r += ", after the grace " + YesNo(Clock::now() - start >= StopGrace);
        return r;
    });
    EXPECT_EQ(report, "killed yes, after the grace yes");
}

// A display that records what it was shown and when.
struct Recorder : ProgressDisplay {
    void ShowProgress(const ReaderProgress& progress) override {
        Shown.push_back(progress);
        When.push_back(Clock::now());
        if (During) During();
    }
    std::vector<ReaderProgress> Shown;
    std::vector<Clock::time_point> When;
    std::function<void()> During;
};

ReaderProgress Report(int64_t done, std::string name) {
    ReaderProgress progress;
    progress.FilesDone = done;
    progress.FilesTotal = 2;
    progress.BytesDone = done * 100;
    progress.BytesTotal = 200;
    progress.Rate = 1000;
    progress.Name = std::move(name);
    return progress;
}

// Starts a child that writes lines on a progress channel handed to the wait.
pid_t StartReporter(ChildWait*& wait, std::optional<ChildWait>& holder, Recorder& recorder,
                    const std::function<void(int channel)>& body) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    const pid_t pid = StartChild(wait, holder, true, true, [&] { body(channel[1]); });
    ::close(channel[1]);
    wait->WatchProgress(posix::UniqueFd(channel[0]), recorder);
    return pid;
}

TEST(ChildWait, ReportsAreShownLateAndSeldomAndWhatIsNoReportNever) {
    Recorder recorder;
    ChildWait* wait = nullptr;
    std::optional<ChildWait> holder;
    const auto start = Clock::now();
    StartReporter(wait, holder, recorder, [](int channel) {
        Say(channel,
            "garbage\n1 2 3\n2 1 0 0 0 MORE.DONE.THAN.THERE.ARE\n0 2 0 200 9 RAW\x1b]0;x\n");
        Say(channel, "1 2 100 200 1000 ONE\\x83\\x5C;1\n");
        std::this_thread::sleep_for(600ms);
        Say(channel, "2 2 200 200 1000 TWO;1\n" + std::string(5000, '9') + "\n1 2 3 4");
        std::this_thread::sleep_for(600ms);
    });
    const int status = wait->Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_FALSE(recorder.Shown.empty());
    // Under load both reports may come before the first is shown; then only
    // the later one is. Either way nothing else is shown, and in order.
    const ReaderProgress one = Report(1, "ONE\x83\x5C;1"), two = Report(2, "TWO;1");
    EXPECT_EQ(recorder.Shown.back(), two);
    if (recorder.Shown.size() == 2) {
        EXPECT_EQ(recorder.Shown.front(), one);
    }
    EXPECT_LE(recorder.Shown.size(), 2u);
    EXPECT_GE(recorder.When.front() - start, ProgressDelay);
    for (size_t i = 1; i < recorder.When.size(); ++i) {
        EXPECT_GE(recorder.When[i] - recorder.When[i - 1], ProgressInterval);
    }
}

TEST(ChildWait, AForcedStopThatComesWhileAReportIsDrawnWaitsForTheDrawing) {
    const std::string report = InChild([] {
        InstallSignalHandlers();
        Recorder recorder;
        std::string seen;
        recorder.During = [&seen] {
            ::kill(::getpid(), SIGTERM);
            seen += "marked while drawing " + YesNo(ForcedStopPending());
        };
        ChildWait* wait = nullptr;
        std::optional<ChildWait> holder;
        StartReporter(wait, holder, recorder, [](int channel) {
            Say(channel, "0 1 0 100 0 A;1\n");
            ::sleep(30);
        });
        const int status = wait->Wait();
        seen += ", after " + YesNo(ForcedStopPending());
        seen +=
            ", child ended by SIGTERM " + YesNo(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        return seen;
    });
    EXPECT_EQ(report, "marked while drawing no, after yes, child ended by SIGTERM yes");
}

}  // namespace
}  // namespace orblis::platform
