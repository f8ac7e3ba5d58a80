// Two ORBLIS in one working directory would share the work files: the second
// refuses to start, in one line and before it touches the terminal, while the
// first runs, and starts once the first has ended, however it ended.

#include <gtest/gtest.h>
#include <signal.h>

#include "tests/e2e/FaultChecks.h"
#include "tests/e2e/OrblisRun.h"
#include "tests/fixtures/HostileImages.h"

namespace orblis::testing {
namespace {

namespace fs = std::filesystem;

// orblis IMAGE in work, without a terminal: the refusal comes first.
RunResult SecondRun(const fs::path& work, const fs::path& image) {
    RunOptions options;
    options.WorkingDirectory = work;
    return RunProgram({ORBLIS_BINARY, image.string()}, options);
}

TEST_F(OrblisRun, ASecondRunInTheSameDirectoryIsRefused) {
    WriteFaultImage(image, 4096);
    auto first = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*first)) << first->Dump();
    const std::map<std::string, std::string> workFiles = EntriesOf(work);

    const RunResult second = SecondRun(work, image);
    EXPECT_EQ(second.Status, 2);
    EXPECT_EQ(second.Err, "orblis: another orblis is running in this directory\n");
    EXPECT_EQ(second.Out, "");
    EXPECT_EQ(EntriesOf(work), workFiles) << "the first run's work files are its own";
    // Another directory is another matter: there the run goes as far as the
    // terminal it does not have.
    const RunResult elsewhere = SecondRun(dir.MakeDir("elsewhere"), image);
    EXPECT_EQ(elsewhere.Err, "orblis: standard input is not a terminal\n");

    // The first goes on and ends as ever; the lock leaves no file.
    first->SendKey(Key::Down);
    ASSERT_TRUE(first->WaitFor([](const ScreenSession& s) { return CursorOn(s, 2); }));
    first->SendKeys("q");
    EXPECT_TRUE(EndedWithBanner(*first, "終了しました。"));
    EXPECT_TRUE(fs::is_empty(work)) << Listing(EntriesOf(work));

    // A run killed outright gives the lock back with its end.
    auto killed = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*killed)) << killed->Dump();
    ::kill(killed->Pid(), SIGKILL);
    ASSERT_TRUE(killed->WaitExit());
    auto next = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*next)) << next->Dump();
    next->SendKeys("q");
    EXPECT_TRUE(EndedWithBanner(*next, "終了しました。"));
}

}  // namespace
}  // namespace orblis::testing
