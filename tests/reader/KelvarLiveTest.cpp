// The real kelvar while a job runs: KELVAR_RATE holds it to a drive's speed,
// its progress goes to orblis on the channel KELVAR_PROGRESS_FD names and to
// a terminal on standard error, and its output elsewhere stays as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/reader/Bytes.h"
#include "tests/reader/KelvarRun.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace kelvar::testing;
using Clock = std::chrono::steady_clock;

constexpr size_t KiB = 1024;

struct LiveRun {
    int status = -1;
    std::string err;      // standard error: a file, or what the terminal got
    std::string channel;  // what came on the channel
    Clock::duration took{};
};

// Where the run's standard error and descriptor 3 go.
enum class Output {
    File,           // standard error into a file
    Terminal,       // standard error on a terminal of 80 columns
    Channel,        // a pipe on descriptor 3, KELVAR_PROGRESS_FD=3
    FileAsChannel,  // a file on descriptor 3, named as the channel all the same
};

struct LiveOptions {
    std::vector<std::string> settings;  // "NAME=value"
    Output output = Output::File;
    std::vector<std::string> args = {"orblis$.tmp"};  // after the program
};

class KelvarLive : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kelvar-live-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        work_ = root_ / "work";
        fs::create_directories(work_);
        image_ = root_ / "disc.iso";
        bytes_ = RandomBytes(600 * KiB, 7);
        WriteAll(image_, bytes_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Three files of the image: 300, 200 and 100 KiB.
    std::string ThreeFiles() const {
        return JobLineText(0, 300 * KiB, "ONE.BIN;1") +
               JobLineText(300 * KiB, 200 * KiB, "TWO.BIN;1") +
               JobLineText(500 * KiB, 100 * KiB, "THREE.BIN;1");
    }
    void ExpectThreeFiles() const {
        EXPECT_TRUE(SameBytes(ReadAll(work_ / "ONE.BIN"), bytes_.substr(0, 300 * KiB)));
        EXPECT_TRUE(SameBytes(ReadAll(work_ / "TWO.BIN"), bytes_.substr(300 * KiB, 200 * KiB)));
        EXPECT_TRUE(SameBytes(ReadAll(work_ / "THREE.BIN"), bytes_.substr(500 * KiB)));
    }

    LiveRun Run(const std::string& job, const LiveOptions& options);

    fs::path root_, work_, image_;
    std::string bytes_;
};

LiveRun KelvarLive::Run(const std::string& job, const LiveOptions& options) {
    WriteAll(work_ / "orblis$.tmp", job);
    LiveRun run;
    const bool terminal = options.output == Output::Terminal;
    const bool pipeChannel = options.output == Output::Channel;
    const bool fileChannel = options.output == Output::FileAsChannel;
    int channel[2] = {-1, -1};
    if (pipeChannel && pipe2(channel, O_CLOEXEC) != 0) return run;
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    if (terminal && openpty(&master, &slave, nullptr, nullptr, &size) != 0) return run;
    const fs::path errPath = root_ / "stderr";
    const fs::path fakeChannel = root_ / "not-a-pipe";
    std::vector<std::string> args{KELVAR_BINARY};
    args.insert(args.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setenv("KELVAR_DISC", image_.c_str(), 1);
        unsetenv("KELVAR_RATE");
        unsetenv("KELVAR_PROGRESS_FD");
        for (const std::string& setting : options.settings) putenv(strdup(setting.c_str()));
        const int null = open("/dev/null", O_RDWR);
        const int err =
            terminal ? slave : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (null < 0 || err < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(err, 2) < 0) {
            _exit(126);
        }
        if (pipeChannel && dup2(channel[1], 3) < 0) _exit(126);
        if (fileChannel) {
            const int file = open(fakeChannel.c_str(), O_WRONLY | O_CREAT, 0666);
            if (file < 0 || dup2(file, 3) < 0) _exit(126);
        }
        if (pipeChannel || fileChannel) setenv("KELVAR_PROGRESS_FD", "3", 1);
        if (chdir(work_.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pipeChannel) close(channel[1]);
    if (terminal) close(slave);
    // Both are read as they come, so that neither writer waits.
    std::vector<pollfd> fds;
    if (pipeChannel) fds.push_back({channel[0], POLLIN, 0});
    if (terminal) fds.push_back({master, POLLIN, 0});
    while (!fds.empty()) {
        if (poll(fds.data(), fds.size(), 20000) <= 0) break;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            const size_t before = (fds[i].fd == master ? run.err : run.channel).size();
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (fds[i].fd == master ? run.err : run.channel).append(buffer, got);
            }
            if (got <= 0 && before == (fds[i].fd == master ? run.err : run.channel).size()) {
                close(fds[i].fd);
                fds.erase(fds.begin() + static_cast<long>(i));
                break;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    run.took = Clock::now() - start;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!terminal) run.err = ReadAll(errPath);
    if (fileChannel) run.channel = ReadAll(fakeChannel);
    return run;
}

TEST_F(KelvarLive, ReadsNoFasterThanKelvarRate) {
    // 600 KiB at 400K take a second and a half at the least; the copies are
    // whole all the same.
    const LiveRun run = Run(ThreeFiles(), {{"KELVAR_RATE=400K"}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_GE(run.took, 1500ms);
    ExpectThreeFiles();
}

TEST_F(KelvarLive, AWrongRateIsAWrongSettingAndNothingIsWritten) {
    for (const char* rate : {"fast", "0", "1.5M", "-1"}) {
        SCOPED_TRACE(rate);
        const LiveRun run = Run(ThreeFiles(), {{std::string("KELVAR_RATE=") + rate}});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, std::string("kelvar: KELVAR_RATE=") + rate +
                               ": not a rate (bytes a second, such as 600K or 2M)\n");
        EXPECT_EQ(Names(work_), std::set<std::string>{"orblis$.tmp"});
    }
    // An empty setting is no setting.
    EXPECT_EQ(Run(ThreeFiles(), {{"KELVAR_RATE="}}).status, 0);
}

TEST_F(KelvarLive, TheChannelGetsWholeReportLinesAndStandardErrorStaysAsItWas) {
    // The second line fails; the others go on, and the messages are as ever.
    const std::string job = JobLineText(0, 300 * KiB, "ONE.BIN;1") +
                            JobLineText(600 * KiB, 10, "PAST.BIN;1") +
                            JobLineText(300 * KiB, 200 * KiB, "TWO.BIN;1") +
                            JobLineText(500 * KiB, 100 * KiB, "THREE.BIN;1");
    const LiveRun run = Run(job, {{"KELVAR_RATE=600K"}, Output::Channel});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kelvar: PAST.BIN;1: range past the end of the disc\n");
    ExpectThreeFiles();

    // Five a second over about a second: a few lines, each whole, the bytes
    // done growing and the totals fixed.
    const std::vector<kelvar::ProgressState> reports = ChannelReports(run.channel);
    uint64_t lastDone = 0;
    std::set<std::string> names;
    for (const kelvar::ProgressState& report : reports) {
        EXPECT_EQ(report.Files, 4u);
        EXPECT_EQ(report.Bytes, 600 * KiB + 10);
        EXPECT_GE(report.BytesDone, lastDone);
        EXPECT_LE(report.FilesDone, report.Files);
        // A drive held at 600K reads about as fast, never much faster.
        EXPECT_LT(report.Rate, 700 * KiB);
        names.insert(report.Target);
        lastDone = report.BytesDone;
    }
    const auto lines = static_cast<long>(reports.size());
    EXPECT_GE(lines, 2);
    EXPECT_LE(lines, run.took / 200ms + 1);
    EXPECT_TRUE(names.count("ONE.BIN;1") + names.count("TWO.BIN;1") > 0) << run.channel;
}

TEST_F(KelvarLive, AChannelThatIsNoPipeGetsNothing) {
    const LiveRun run = Run(ThreeFiles(), {{"KELVAR_RATE=1M"}, Output::FileAsChannel});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.channel, "");
    // Standard output and error are never the channel, whatever it names.
    for (const char* fd : {"1", "2"}) {
        const LiveRun named =
            Run(ThreeFiles(), {{"KELVAR_RATE=1M", std::string("KELVAR_PROGRESS_FD=") + fd}});
        EXPECT_EQ(named.status, 0);
        EXPECT_EQ(named.err, "") << fd;
    }
}

// What a terminal shows once every rewrite of the progress line has been
// carried out: the pty's output with each "\r...ESC[K" rewrite dropped.
std::string WithoutProgressLine(const std::string& shown) {
    std::string text;
    size_t at = 0;
    while (at < shown.size()) {
        const size_t end = shown.find("\x1b[K", at);
        if (shown[at] == '\r' && end != std::string::npos && shown.find('\n', at) > end) {
            at = end + 3;
            continue;
        }
        text += shown[at++];
    }
    return text;
}

TEST_F(KelvarLive, ATerminalShowsALineRewrittenInPlaceUnlessQuiet) {
    // About a second and a half at 600K, a failed line after 0.8 s.
    const std::string job =
        JobLineText(0, 300 * KiB, "ONE.BIN;1") + JobLineText(300 * KiB, 200 * KiB, "TWO.BIN;1") +
        JobLineText(600 * KiB, 10, "PAST.BIN;1") + JobLineText(0, 300 * KiB, "AGAIN.BIN;1");
    const std::string message = "kelvar: PAST.BIN;1: range past the end of the disc\r\n";
    const LiveRun shown = Run(job, {{"KELVAR_RATE=600K"}, Output::Terminal});
    EXPECT_EQ(shown.status, 1);
    EXPECT_NE(shown.err.find("/4 files  "), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find(" KB/s  TWO.BIN\x1b[K"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find(" KB/s  AGAIN.BIN\x1b[K"), std::string::npos) << shown.err;
    // The line goes before the message and at the end: what stays is the message.
    EXPECT_TRUE(shown.err.ends_with("\r\x1b[K")) << shown.err;
    EXPECT_EQ(WithoutProgressLine(shown.err), message);
    EXPECT_TRUE(SameBytes(ReadAll(work_ / "TWO.BIN"), bytes_.substr(300 * KiB, 200 * KiB)));
    EXPECT_TRUE(SameBytes(ReadAll(work_ / "AGAIN.BIN"), bytes_.substr(0, 300 * KiB)));

    for (const char* quiet : {"--quiet", "-q"}) {
        const LiveRun run =
            Run(job, {{"KELVAR_RATE=600K"}, Output::Terminal, {quiet, "orblis$.tmp"}});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, message) << quiet;
    }
    // A job shorter than half a second shows nothing.
    const LiveRun fast = Run(job, {{}, Output::Terminal});
    EXPECT_EQ(fast.err, message);
}

}  // namespace
