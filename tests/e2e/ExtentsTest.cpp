// Files recorded in several extents, through the real orblis and kelvar: the
// listing keeps a row per extent as the disc records them, and whichever row
// of such a file is tagged or under the cursor, the tag totals count it once
// and the copy and the file list take it whole, every extent in order, once.

#include <gtest/gtest.h>

#include <sstream>

#include "tests/e2e/BrowsingDisc.h"
#include "tests/e2e/FaultChecks.h"
#include "tests/fixtures/ExtentImages.h"

namespace orblis::testing {
namespace {

namespace fs = std::filesystem;

using ExtentsTest = OrblisRun;

// The job lines of SPLIT.BIN;1 as ORBLIS writes them, for the copy and the list.
std::string SplitFileLines() {
    std::string lines;
    const std::pair<uint32_t, int> extents[] = {{0, 2048}, {1, 2048}, {2, 700}};
    for (auto [block, size] : extents) {
        lines += " 1   " + std::to_string((SplitFileBlock + block) * 2048) + "   " +
                 std::to_string(size) + "  SPLIT.BIN;1\r\n";
    }
    return lines;
}

// The root of the split-file image with the cursor on a page row and, when
// tagged, SPLIT.BIN's three rows (4 to 6) tagged as one file.
FinishedScreen SplitRootScreen(const fs::path& image, int cursorRow, bool tagged = false) {
    const std::vector<ImageEntry> root = ReadDirectory(image, "/");
    FinishedScreen screen;
    screen.VolumeLabel = "SPLIT_FILE";
    screen.Rows = RowsOf(root);
    CountFiles(root, screen);
    screen.CursorRow = cursorRow;
    if (tagged) {
        for (int row = 4; row <= 6; ++row) screen.Rows.at(size_t(row - 1)).Tagged = true;
        screen.TaggedCount = 1;
        screen.TaggedBytes = long(SplitFileBytes().size());
    }
    return screen;
}

TEST_F(ExtentsTest, AFileInThreeExtentsShowsThreeRowsAndIsCopiedAndListedWhole) {
    WriteSplitFileImage(image);
    auto session = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    // Seven rows; the directory totals count three files.
    const FinishedScreen start = SplitRootScreen(image, 1);
    ASSERT_EQ(start.Rows.size(), 7u);
    EXPECT_EQ(start.FileCount, 3);
    EXPECT_TRUE(ShowsScreen(*session, start));

    // Nothing tagged, the cursor on the middle extent: the copy takes the
    // whole file.
    for (int i = 1; i < 5; ++i) session->SendKey(Key::Down);
    ASSERT_TRUE(WaitShows(*session, SplitRootScreen(image, 5)));
    session->SendKeys("C");
    ASSERT_TRUE(WaitForCommandDone(*session, 5)) << session->Dump();
    EXPECT_EQ(MessageShown(*session), "") << session->Dump();
    EXPECT_EQ(ReadFile(work / JobFile), SplitFileLines());
    EXPECT_EQ(ReadFile(work / "SPLIT.BIN"), SplitFileBytes());

    // Tab on the last extent tags all three rows; the totals count one file
    // of 4796 bytes. The file list gets the three lines once.
    session->SendKey(Key::Down);
    session->SendKey(Key::Down);
    session->SendKeys(keys::Tab);
    ASSERT_TRUE(WaitShows(*session, SplitRootScreen(image, 6, true)));
    session->SendKeys("O");
    ASSERT_TRUE(WaitForCommandDone(*session, 6)) << session->Dump();
    EXPECT_EQ(ReadFile(work / ListFile), SplitFileLines());
    session->SendKeys("q");
    EXPECT_TRUE(EndedWithBanner(*session, "終了しました。"));

    // The list replayed later copies the file whole too.
    const fs::path again = dir.MakeDir("again");
    WriteFile(again / ListFile, ReadFile(work / ListFile));
    RunOptions run;
    run.WorkingDirectory = again;
    run.Environment["KELVAR_DISC"] = image.string();
    const RunResult replay = RunProgram({KELVAR_BINARY, ListFile}, run);
    EXPECT_EQ(replay.Status, 0) << replay.Err;
    EXPECT_EQ(ReadFile(again / "SPLIT.BIN"), SplitFileBytes());
}

// xorriso -iso-level 3 records a file over 4 GiB in two extents: whichever
// row is tagged, orblis and kelvar copy it whole, holes and all.
TEST_F(ExtentsTest, AFileOver4GiBFromXorrisoIsCopiedWhole) {
    WriteHugeFileTree(tree);
    MakeLevel3Iso(tree, image);
    auto session = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    // A.TXT;1, then the two rows of HUGE.BIN;1; the directory counts 2 files.
    EXPECT_EQ(session->Text(9, 4, 10), "A.TXT;1") << session->Dump();
    EXPECT_EQ(session->Text(10, 4, 13), "HUGE.BIN;1") << session->Dump();
    EXPECT_EQ(session->Text(11, 4, 13), "HUGE.BIN;1") << session->Dump();
    // The first extent's ten digits would not fit: it is given in K, and the
    // stamp keeps its place.
    EXPECT_EQ(session->Text(10, 53, 62), " 4194302K ") << session->Dump();
    EXPECT_EQ(session->Text(10, 63, 79), session->Text(11, 63, 79)) << session->Dump();
    EXPECT_EQ(session->Text(11, 53, 62), "   302049 ") << session->Dump();
    EXPECT_EQ(session->Text(3, 72, 77), "     2") << session->Dump();

    // Tab on the first extent marks both rows; the totals count one file.
    for (int i = 1; i < 4; ++i) session->SendKey(Key::Down);
    session->SendKeys(keys::Tab);
    ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) {
        return s.Text(11, 2, 3) == "→ " && s.Text(5, 72, 77) == "     1";
    })) << session->Dump();
    EXPECT_EQ(session->Text(10, 2, 3), "→ ") << session->Dump();
    EXPECT_EQ(session->Text(9, 2, 3), "  ") << session->Dump();
    // 4,295,267,297 bytes tagged, in K within the field, "Byte" beside it.
    EXPECT_EQ(session->Text(5, 58, 71), "│ 4194597KByte") << session->Dump();
    session->SendKeys("C");
    ASSERT_TRUE(WaitForCommandDone(*session, 4)) << session->Dump();
    EXPECT_EQ(MessageShown(*session), "") << session->Dump();

    // Two lines of one name, the second starting where the first ends.
    std::istringstream lines(ReadFile(work / JobFile));
    int64_t lead = 0, start1 = 0, count1 = 0, start2 = 0, count2 = 0;
    std::string name1, name2;
    lines >> lead >> start1 >> count1 >> name1 >> lead >> start2 >> count2 >> name2;
    EXPECT_EQ(name1, "HUGE.BIN;1");
    EXPECT_EQ(name2, "HUGE.BIN;1");
    EXPECT_EQ(count1, 4294965248);
    EXPECT_EQ(start2, start1 + count1);
    EXPECT_EQ(uint64_t(count1 + count2), HugeFileSize);
    EXPECT_TRUE(SameSparseFiles(tree / "HUGE.BIN", work / "HUGE.BIN"))
        << "the copy differs from the file put in";
    EXPECT_FALSE(fs::exists(work / "A.TXT"));
    session->SendKeys("q");
    EXPECT_TRUE(EndedWithBanner(*session, "終了しました。"));
}

}  // namespace
}  // namespace orblis::testing
