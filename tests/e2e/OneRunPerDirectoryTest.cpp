// Two ORBLIS in one working directory would share the work files: the second
// refuses to start, in one line and before it touches the terminal, while the
// first runs, and starts once the first has ended, however it ended. So too
// in a directory that the user may write but not read (a drop box).

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "tests/e2e/FaultChecks.h"
#include "tests/e2e/OrblisRun.h"
#include "tests/fixtures/HostileImages.h"
#include "tests/fixtures/Unprivileged.h"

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

// A drop box: a directory of mode 1733 that belongs to someone else (root's,
// for nobody), or for a user who is not root a directory of their own that
// they may write and enter but not read. The lock is taken there too.
class DropBoxRun : public OrblisRun {
protected:
    void SetUp() override {
        WriteFaultImage(image, 4096);
        fs::permissions(dir.Path(), fs::perms(0755));
        fs::permissions(image, fs::perms(0644));
        if (::geteuid() == 0) {
            // Root reads every directory: the runs are nobody's, from copies
            // of the programs in the scratch directory, which nobody reaches.
            const auto setpriv = Installed("setpriv");
            if (!setpriv) GTEST_SKIP() << "setpriv (util-linux) is needed to drop root";
            if (const auto why = WhyNobodyCannotReach(dir.Path())) GTEST_SKIP() << *why;
            asUser = {*setpriv, "--reuid=" + std::to_string(NobodyId),
                      "--regid=" + std::to_string(NobodyGroupId), "--clear-groups"};
            const fs::path bin = dir.MakeDir("bin");
            fs::permissions(bin, fs::perms(0755));
            program = CopyProgram(ORBLIS_BINARY, bin).string();
            CopyProgram(KELVAR_BINARY, bin);
            dropBoxMode = fs::perms(01733);
        }
        fs::permissions(work, dropBoxMode);
    }
    void TearDown() override { fs::permissions(work, fs::perms(0755)); }

    std::vector<std::string> Command() const {
        std::vector<std::string> argv = asUser;
        argv.push_back(program);
        argv.push_back(image.string());
        return argv;
    }
    std::unique_ptr<ScreenSession> StartInDropBox() {
        SessionOptions options;
        options.Argv = Command();
        options.WorkingDirectory = work;
        options.Environment["SHELL"] = "/bin/sh";
        options.Unset = {"KELVAR_DISC"};
        return std::make_unique<ScreenSession>(options);
    }
    RunResult RunWithoutTerminal(const fs::path& where) const {
        RunOptions options;
        options.WorkingDirectory = where;
        options.Unset = {"KELVAR_DISC"};
        return RunProgram(Command(), options);
    }

    std::vector<std::string> asUser;  // what runs the program as the user
    std::string program = ORBLIS_BINARY;
    fs::perms dropBoxMode = fs::perms(01333);
};

TEST_F(DropBoxRun, ASecondRunInADirectoryThatCannotBeReadIsRefused) {
    auto first = StartInDropBox();
    ASSERT_TRUE(WaitForBrowsingScreen(*first)) << first->Dump();

    const RunResult second = RunWithoutTerminal(work);
    EXPECT_EQ(second.Status, 2) << second.Err;
    EXPECT_EQ(second.Err, "orblis: another orblis is running in this directory\n");
    // Another drop box is another directory.
    const fs::path other = dir.MakeDir("other");
    fs::permissions(other, dropBoxMode);
    EXPECT_EQ(RunWithoutTerminal(other).Err, "orblis: standard input is not a terminal\n");
    fs::permissions(other, fs::perms(0755));

    first->SendKeys("q");
    EXPECT_TRUE(EndedWithBanner(*first, "終了しました。"));
    fs::permissions(work, fs::perms(0755));
    EXPECT_TRUE(fs::is_empty(work)) << Listing(EntriesOf(work));
    fs::permissions(work, dropBoxMode);

    // The lock goes with a run killed outright, and the next one starts.
    auto killed = StartInDropBox();
    ASSERT_TRUE(WaitForBrowsingScreen(*killed)) << killed->Dump();
    ::kill(killed->Pid(), SIGKILL);
    ASSERT_TRUE(killed->WaitExit());
    auto next = StartInDropBox();
    ASSERT_TRUE(WaitForBrowsingScreen(*next)) << next->Dump();
    next->SendKeys("q");
    EXPECT_TRUE(EndedWithBanner(*next, "終了しました。"));
}

}  // namespace
}  // namespace orblis::testing
