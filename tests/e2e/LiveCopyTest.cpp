// ORBLIS while the reader copies, with the reader held to a drive's speed
// (KELVAR_RATE) so that a copy of four files lasts about five seconds: the
// progress line on row 25 appears and advances, Ctrl+\ and SIGTERM in the
// middle end the run at once with the final screen (the files completed
// before kept whole, nothing partial left), a resize during the copy shows
// the size notice and then the whole screen with the progress line (and at
// 80x24 the screen without its help line, the progress line kept), and a
// directory read as slow shows the line as a read.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <regex>

#include "tests/e2e/BrowsingDisc.h"

namespace orblis::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int Files = 4;
constexpr size_t FileSize = 1280 * 1024;  // four of them at 1M: five seconds
const std::map<std::string, std::string> DriveSpeed = {{"KELVAR_RATE", "1M"}};

std::string FileName(int n) { return "BIG" + std::to_string(n) + ".BIN"; }

std::string FileBytes(int n) {
    std::string bytes(FileSize, '\0');
    for (size_t k = 0; k < FileSize; ++k) bytes[k] = char((k * 13 + size_t(n) * 71 + k / 509));
    return bytes;
}

// The number before "%" on row 25, or -1.
int PercentShown(const ScreenSession& session) {
    static const std::regex percent(" ([0-9]+)% ");
    std::smatch match;
    const std::string row = session.Row(25);
    return std::regex_search(row, match, percent) ? std::stoi(match[1]) : -1;
}

// The progress line, drawn whole: the terminal may be read between the
// writes of one redraw, so its last field, the rate, is waited for too.
bool ShowsProgress(const ScreenSession& session) {
    return session.Text(25, 4, 11) == "コピー中" &&
           session.Row(25).find("B/s") != std::string::npos;
}

// PercentShown on a terminal of 24 rows, where the bottom bar is row 24.
int PercentShown24(const ScreenSession& session) {
    static const std::regex percent(" ([0-9]+)% ");
    std::smatch match;
    const std::string row = session.Row(24);
    return std::regex_search(row, match, percent) ? std::stoi(match[1]) : -1;
}

class LiveCopyTest : public OrblisRun {
protected:
    void SetUp() override {
        for (int n = 1; n <= Files; ++n) WriteFile(tree / FileName(n), FileBytes(n));
        IsoOptions options;
        options.VolumeId = "LIVE_COPY";
        MakeIso(tree, image, options);
        const auto root = ReadDirectory(image, "/");
        screen_.VolumeLabel = options.VolumeId;
        screen_.Rows = RowsOf(root);
        CountFiles(root, screen_);
    }

    // Starts orblis with the drive's speed, tags every file and copies them;
    // returns once the progress line shows.
    std::unique_ptr<ScreenSession> StartCopy() {
        auto session = StartOrblis(25, 80, DriveSpeed);
        EXPECT_TRUE(WaitShows(*session, screen_)) << session->Dump();
        session->SendKey(Key::Home);
        session->SendKeys("C");
        EXPECT_TRUE(session->WaitFor(ShowsProgress)) << session->Dump();
        return session;
    }

    // Whether the working directory holds, besides the work files, only
    // copies, whole, of the first files: at least atLeast of them.
    ::testing::AssertionResult OnlyWholeCopies(int atLeast) {
        std::vector<std::string> names = NamesIn(work);
        std::erase_if(names, [](const std::string& name) {
            return name == "orblis$.dat" || name == "orblis$.tmp";
        });
        if (names.size() < size_t(atLeast)) {
            return ::testing::AssertionFailure()
                   << names.size() << " files, " << atLeast << " were complete";
        }
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] != FileName(int(i) + 1)) {
                return ::testing::AssertionFailure() << "found " << names[i];
            }
            if (ReadFile(work / names[i]) != FileBytes(int(i) + 1)) {
                return ::testing::AssertionFailure() << names[i] << " differs";
            }
        }
        return ::testing::AssertionSuccess();
    }

    FinishedScreen screen_;
};

TEST_F(LiveCopyTest, TheProgressLineAppearsAdvancesAndGivesWayToTheBar) {
    auto session = StartCopy();
    // From column 4 in colour 15, the page indicator beside it.
    EXPECT_EQ(session->ColourRow(25, 3, 68), std::string(66, 'F')) << session->Dump();
    EXPECT_TRUE(session->Row(25).ends_with("  1/  1 頁 ├╯")) << session->Dump();
    EXPECT_NE(session->Row(25).find("/4個"), std::string::npos) << session->Dump();
    EXPECT_NE(session->Row(25).find("BIG"), std::string::npos) << session->Dump();
    // About 1024KB/s, which rounds to 1.0MB/s at times.
    EXPECT_TRUE(std::regex_search(session->Row(25), std::regex(" [0-9.]+[KM]B/s ")))
        << session->Dump();
    const int first = PercentShown(*session);
    ASSERT_GE(first, 0) << session->Dump();
    EXPECT_LT(first, 100);
    // A key typed meanwhile waits for the end of the copy.
    session->SendKey(Key::Down);
    ASSERT_TRUE(session->WaitFor([first](const ScreenSession& s) {
        return PercentShown(s) >= first + 20 && s.Row(25).find("/4個") != std::string::npos;
    })) << session->Dump();
    EXPECT_EQ(session->Cell(7, 4).ColourCode(), 11) << session->Dump();
    // The copy's end gives the screen back, tags and all, and then the key
    // moves the cursor.
    FinishedScreen tagged = screen_;
    for (ListRow& row : tagged.Rows) row.Tagged = !row.Directory;
    tagged.TaggedBytes = tagged.FileBytes;
    tagged.TaggedCount = tagged.FileCount;
    tagged.CursorRow = 2;
    EXPECT_TRUE(WaitShows(*session, tagged, std::chrono::seconds(30)));
    EXPECT_TRUE(OnlyWholeCopies(Files));
    session->SendKeys("q");
    EXPECT_EQ(session->WaitExit(), 0);
}

TEST_F(LiveCopyTest, AForcedStopInTheMiddleEndsTheRunAtOnce) {
    const struct {
        const char* what;
        std::function<void(ScreenSession&)> stop;
    } stops[] = {
        {"Ctrl+\\", [](ScreenSession& s) { s.SendKeys(keys::Ctrl('\\')); }},
        {"SIGTERM", [](ScreenSession& s) { ::kill(s.Pid(), SIGTERM); }},
    };
    for (const auto& way : stops) {
        SCOPED_TRACE(way.what);
        for (const auto& entry : std::filesystem::directory_iterator(work)) {
            std::filesystem::remove(entry.path());
        }
        auto session = StartCopy();
        // In the middle: a file done, the next under way.
        ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) {
            return s.Row(25).find("コピー中 2/4個") != std::string::npos;
        })) << session->Dump();
        const auto pressed = Clock::now();
        way.stop(*session);
        ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) {
            return s.Row(2, true) == "強制終了しました。";
        })) << session->Dump();
        const auto took = std::chrono::duration<double>(Clock::now() - pressed).count();
        std::cerr << way.what << ": " << took << " s from the stop to the final screen\n";
        EXPECT_EQ(session->WaitExit(), 0);
        EXPECT_TRUE(ScreenRowsAre(*session, {"ORBLIS Ver1.00", "強制終了しました。", ""}));
        // Not the rest of the copy (about three seconds), nor the grace a
        // reader that will not end gets before SIGKILL (two).
        EXPECT_LT(took, 1.5);
        // The two files completed are there whole; nothing of the one under
        // way, no temporary file, and the work files are gone.
        EXPECT_TRUE(OnlyWholeCopies(2));
        EXPECT_FALSE(std::filesystem::exists(work / "orblis$.tmp"));
        EXPECT_FALSE(std::filesystem::exists(work / "orblis$.dat"));
    }
}

TEST_F(LiveCopyTest, AResizeDuringTheCopyShowsTheNoticeThenTheWholeScreenWithTheProgressLine) {
    auto session = StartCopy();
    session->Resize(20, 60);
    ASSERT_TRUE(session->WaitForText(1, "ORBLIS needs a terminal")) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    // The notice takes two rows at this width; nothing else stands there.
    for (int row = 3; row <= 20; ++row) EXPECT_EQ(session->Row(row, true), "") << row;

    session->Resize(25, 80);
    FinishedScreen tagged = screen_;
    for (ListRow& row : tagged.Rows) row.Tagged = !row.Directory;
    tagged.TaggedBytes = tagged.FileBytes;
    tagged.TaggedCount = tagged.FileCount;
    std::vector<std::string> rows = tagged.Text();
    rows.resize(24);
    // The copy is still under way: rows 1 to 24 whole, the progress on 25.
    ASSERT_TRUE(session->WaitFor([&rows](const ScreenSession& s) {
        return ShowsProgress(s) && bool(ScreenRowsAre(s, rows));
    })) << session->Dump();
    EXPECT_EQ(session->Text(1, 47, 54), "C:コピー");
    EXPECT_EQ(session->ColourRow(1, 47, 54), "EEEEEEEE");
    EXPECT_TRUE(WaitShows(*session, tagged, std::chrono::seconds(30)));
    EXPECT_TRUE(OnlyWholeCopies(Files));
}

// Between 80x24 and 80x25 during the copy: on 24 rows the screen goes
// without its help line (and the copy item's busy colour there) but keeps
// the progress line on its last row; the rows come back whole on 25.
TEST_F(LiveCopyTest, AResizeBetween80x24And80x25DuringTheCopyKeepsTheProgressLine) {
    auto session = StartCopy();
    FinishedScreen tagged = screen_;
    for (ListRow& row : tagged.Rows) row.Tagged = !row.Directory;
    tagged.TaggedBytes = tagged.FileBytes;
    tagged.TaggedCount = tagged.FileCount;
    std::vector<std::string> rows = tagged.Text();
    rows.resize(24);
    const std::vector<std::string> below(rows.begin() + 1, rows.end());

    session->Resize(24, 80);
    ASSERT_TRUE(session->WaitFor([&below](const ScreenSession& s) {
        return s.Text(24, 4, 11) == "コピー中" && bool(ScreenRowsAre(s, below));
    })) << session->Dump();
    EXPECT_EQ(session->ColourRow(24, 3, 68), std::string(66, 'F')) << session->Dump();
    const int first = PercentShown24(*session);
    ASSERT_GE(first, 0) << session->Dump();
    // The progress goes on advancing there.
    ASSERT_TRUE(session->WaitFor([first](const ScreenSession& s) {
        return PercentShown24(s) > first;
    })) << session->Dump();

    session->Resize(25, 80);
    ASSERT_TRUE(session->WaitFor([&rows](const ScreenSession& s) {
        return ShowsProgress(s) && bool(ScreenRowsAre(s, rows));
    })) << session->Dump();
    EXPECT_EQ(session->ColourRow(1, 47, 54), "EEEEEEEE");

    // The end of the copy draws the screen again, on 24 rows too.
    session->Resize(24, 80);
    EXPECT_TRUE(WaitShows(*session, tagged, std::chrono::seconds(30)));
    EXPECT_TRUE(OnlyWholeCopies(Files));
    session->Resize(25, 80);
    EXPECT_TRUE(WaitShows(*session, tagged));
}

// A directory read off a slow drive shows the same line, as a read.
TEST_F(OrblisRun, ALongDirectoryReadShowsItsProgressAsARead) {
    std::filesystem::create_directories(tree / "MANY");
    WriteManyFiles(tree / "MANY", 2000);  // about 90 KiB of records: two seconds at 40K
    IsoOptions options;
    options.VolumeId = "MANY_FILES";
    MakeIso(tree, image, options);
    auto session = StartOrblis(25, 80, {{"KELVAR_RATE", "40K"}});
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    session->SendKey(Key::Down);
    session->SendKey(Key::Down);
    session->SendKeys(keys::Enter);
    ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) {
        return s.Text(25, 4, 9) == "読込中" && s.Row(25).find("0/1個") != std::string::npos &&
               s.Row(25).find("orblis$.dat") != std::string::npos;
    })) << session->Dump();
    // Then the directory, and the bar as a load draws it.
    ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) {
        return s.Row(25).find("  1/112 頁") != std::string::npos;
    })) << session->Dump();
    EXPECT_EQ(session->Row(25).find("読込中"), std::string::npos);
    session->SendKeys("q");
    EXPECT_EQ(session->WaitExit(), 0);
}

}  // namespace
}  // namespace orblis::testing
