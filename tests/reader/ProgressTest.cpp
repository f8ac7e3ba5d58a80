// The reader's progress: the channel's line form, the terminal line, and how
// often and how either is written (whole lines, a few a second, never waiting
// on a full pipe; the terminal line only after half a second, and taken away
// before a message and at the end).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "reader/edge/Progress.h"
#include "tests/reader/KelvarRun.h"

namespace kelvar {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What can be read from fd without waiting.
std::string ReadWaiting(int fd) {
    std::string text;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 0) != 1 || (ready.revents & POLLIN) == 0) return text;
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return text;
        text.append(buffer, static_cast<size_t>(got));
    }
}

TEST(Progress, TheChannelLineIsPrintableAsciiWithTheNameEscaped) {
    const struct {
        ProgressState state;
        std::string line;
    } cases[] = {
        {ProgressState{3, 10, 4500, 10000, 614400, "README.TXT;1"},
         "3 10 4500 10000 614400 README.TXT;1\n"},
        {ProgressState{0, 1, 0, 0, 0, ""}, "0 1 0 0 0 \n"},
        // Blanks, the backslash, control bytes and every byte past '~' as \xNN.
        {ProgressState{1, 2, 3, 4, 5, "A B\\C\x1b]0;x\x07\x7f"},
         "1 2 3 4 5 A\\x20B\\x5CC\\x1B]0;x\\x07\\x7F\n"},
        // Shift-JIS, as the job line gives it (ソ has 0x5C as its second byte).
        {ProgressState{1, 1, 9, 9, 1, "\x83\x5C\x83\x74\x83\x67.TXT;1"},
         "1 1 9 9 1 \\x83\\x5C\\x83t\\x83g.TXT;1\n"},
        {ProgressState{1, 1, 1, 1, 1, "!~"}, "1 1 1 1 1 !~\n"},
        {ProgressState{0, 0, 0, 0, 0, std::string(300, 'n')},
         "0 0 0 0 0 " + std::string(ReportedNameLimit, 'n') + "\n"},
        {ProgressState{4294967296, 4294967297, 1ull << 40, 1ull << 41, 123, "x"},
         "4294967296 4294967297 1099511627776 2199023255552 123 x\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChannelLine(c.state), c.line);
    }
}

TEST(Progress, RatesAreCountedInKibibytesAndMebibytes) {
    const struct {
        uint64_t rate;
        const char* text;
    } cases[] = {
        {0, "0 B/s"},          {1023, "1023 B/s"},
        {1024, "1 KB/s"},      {614400, "600 KB/s"},
        {614399, "600 KB/s"},  {1048063, "1023 KB/s"},
        {1048575, "1.0 MB/s"}, {1048576, "1.0 MB/s"},
        {1258291, "1.2 MB/s"}, {52428800, "50.0 MB/s"},
    };
    for (const auto& c : cases) EXPECT_EQ(RateText(c.rate), c.text) << c.rate;
}

TEST(Progress, TheTerminalLineFitsTheTerminal) {
    const ProgressState copy = ProgressState{3, 10, 45, 100, 1258291, "README.TXT;1"};
    const ProgressState japanese = ProgressState{
        1, 2, 50, 100, 2048, "\x83\x5C\x83\x74\x83\x67\x83\x45\x83\x46\x83\x41.TXT;1"};
    const struct {
        const ProgressState& state;
        int width;
        std::string line;
    } cases[] = {
        {copy, 80, "3/10 files  45%  1.2 MB/s  README.TXT"},
        {copy, 32, "3/10 files  45%  1.2 MB/s  READ"},
        {copy, 29, "3/10 files  45%  1.2 MB/s"},  // no room worth a name
        {copy, 12, "3/10 files "},
        {copy, 0, ""},
        // Each character of Japanese counts two columns; none is cut in half.
        {japanese, 80, "1/2 files  50%  2 KB/s  ソフトウェア.TXT"},
        {japanese, 31, "1/2 files  50%  2 KB/s  ソフト"},
        {japanese, 30, "1/2 files  50%  2 KB/s  ソフ"},
        {ProgressState{0, 0, 0, 0, 0, ""}, 80, "0/0 files  0%  0 B/s"},
        // No bytes to copy (empty files): the files count.
        {ProgressState{1, 4, 0, 0, 0, "E;1"}, 80, "1/4 files  25%  0 B/s  E"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalLine(c.state, c.width), c.line) << c.width;
    }
}

TEST(Progress, ReportsGoOutAsWholeLinesAFewASecondAndNeverWaitOnAFullPipe) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    // A pipe too full for one more report: those are dropped, and no call waits.
    const int size = fcntl(fds[1], F_GETPIPE_SZ);
    ASSERT_GT(size, 0);
    ASSERT_EQ(write(fds[1], std::string(size - 10, 'f').data(), size - 10), size - 10);

    Progress progress(fds[1], -1);
    const auto start = Clock::now();
    progress.Plan(2, 1000000);
    progress.StartTarget("A.BIN;1", 1000000);
    for (int i = 0; i < 50; ++i) {
        progress.Add(1000);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(ReadWaiting(fds[0]), std::string(size - 10, 'f'));

    // With room again: lines of the report form, at most one for each interval.
    std::string lines;
    const auto again = Clock::now();
    while (std::count(lines.begin(), lines.end(), '\n') < 3 && Clock::now() - again < 10s) {
        progress.Add(1000);
        std::this_thread::sleep_for(5ms);
        lines += ReadWaiting(fds[0]);
    }
    const auto elapsed = Clock::now() - again;
    const auto count = std::count(lines.begin(), lines.end(), '\n');
    ASSERT_GE(count, 3) << lines;
    EXPECT_LE(count, elapsed / Progress::ReportInterval + 1);
    uint64_t previous = 0;
    for (const ProgressState& report : testing::ChannelReports(lines)) {
        EXPECT_EQ(report.Files, 2u);
        EXPECT_EQ(report.Bytes, 1000000u);
        EXPECT_GT(report.BytesDone, previous);
        EXPECT_EQ(report.Target, "A.BIN;1");
        previous = report.BytesDone;
    }
    close(fds[0]);
    // A channel closed by its reader is no fault: the reports stop. (The
    // reader ignores SIGPIPE once it has a channel.)
    signal(SIGPIPE, SIG_IGN);
    std::this_thread::sleep_for(Progress::ReportInterval);
    progress.Add(1);
    progress.EndTarget();
    close(fds[1]);
}

TEST(Progress, TheTerminalLineComesAfterHalfASecondAndGoesBeforeAMessageAndAtTheEnd) {
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 40;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    Progress progress(-1, slave);
    const auto start = Clock::now();
    progress.Plan(3, 3000);
    progress.StartTarget("ONE.BIN;1", 1000);
    while (Clock::now() - start < 400ms) {
        progress.Add(1);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(ReadWaiting(master), "") << "drawn before half a second";

    std::string shown;
    while (shown.empty() && Clock::now() - start < 10s) {
        progress.Add(1);
        std::this_thread::sleep_for(5ms);
        shown = ReadWaiting(master);
    }
    ASSERT_TRUE(shown.starts_with("\r0/3 files  ")) << shown;
    EXPECT_TRUE(shown.ends_with("  ONE.BIN\x1b[K")) << shown;
    EXPECT_LE(shown.size(), size_t{2 + 39 + 3});

    progress.BeforeMessage();
    EXPECT_EQ(ReadWaiting(master), "\r\x1b[K");
    progress.BeforeMessage();  // nothing stands there now
    EXPECT_EQ(ReadWaiting(master), "");
    progress.EndTarget();
    std::string again;
    while (again.empty() && Clock::now() - start < 10s) {
        std::this_thread::sleep_for(5ms);
        progress.Add(1);
        again = ReadWaiting(master);
    }
    EXPECT_TRUE(again.starts_with("\r1/3 files  3")) << again;
    progress.Finish();
    EXPECT_EQ(ReadWaiting(master), "\r\x1b[K");
    close(master);
    close(slave);
}

}  // namespace
}  // namespace kelvar
