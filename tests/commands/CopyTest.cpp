#include <gtest/gtest.h>

#include "catalogue/Navigation.h"
#include "commands/Copy.h"
#include "screen/EntryList.h"
#include "tests/browser/TestProgram.h"
#include "tests/fixtures/ScreenText.h"

namespace orblis::testing {
namespace {

// Tags entries 5 and 12 on page 1 and 25 on page 2 and puts the cursor on
// entry 30, an untagged file of page 2.
void TagThreeOnTwoPages(TestProgram& t) {
    std::vector<DirEntry> entries = MakeDirectory(40);
    entries[5 - 1] = FileEntry("EMPTY.DAT", 17, 0);
    // Past 4 GiB into the disc: the offset needs more than 32 bits.
    entries[12 - 1] = FileEntry("BIG.ISO;1", 2097152, 123);
    t.Load(entries);
    for (int i : {5, 12, 25}) {
        t.P.Table[i].EntryFlags = 1;
        ++t.P.State.TaggedCount;
        t.P.State.TaggedBytes += t.P.Table[i].EntrySize;
    }
    t.PlaceCursor(30);
    t.Files.ClearLog();
}

// A copy's failure line stands until the bar is drawn again; the next load
// does not bring it back.
void ExpectNoFailureLineAfterTheNextLoad(TestProgram& t) {
    t.Reader.OnRun = nullptr;
    t.Reader.SetOutcome(ScriptedReader::Outcome::Serve);
    GoToRoot(t.P);
    EXPECT_EQ(t.P.Screen.RowBytes(25).find("kelvar"), Bytes::npos);
}

TEST(CopyFiles, WritesOneJobLinePerTaggedFileInTableOrderAndRunsTheReaderOnce) {
    TestProgram t;
    TagThreeOnTwoPages(t);
    const Console before = t.P.Screen;
    const ViewState view = View(t.P);
    bool checkedDuringRun = false;
    t.Reader.OnRun = [&](int) {
        const Console& screen = t.P.Screen;
        EXPECT_EQ(screen.RowBytes(1).substr(46, 8), "C:\x83R\x83s\x81[");
        EXPECT_EQ(ColourRow(screen, 1).substr(46, 10), "EEEEEEEE33");
        EXPECT_EQ(screen.CursorRow(), 1);
        EXPECT_EQ(screen.CursorColumn(), 80);
        EXPECT_EQ(t.Files.OpenHandles(), 0);
        checkedDuringRun = true;
    };

    CopyFiles(t.P);

    EXPECT_TRUE(checkedDuringRun);
    EXPECT_EQ(t.Files.Content("orblis$.tmp"),
              " 1   34816   0  EMPTY.DAT\r\n"
              " 1   4294967296   123  BIG.ISO;1\r\n"
              " 1   2099200   2500  F0025.TXT;1\r\n");
    EXPECT_EQ(t.Reader.CommandLines(), std::vector<Bytes>{"kelvar.exe orblis$.tmp>nul"});
    EXPECT_EQ(t.Reader.LastJobs().size(), 3u);
    EXPECT_EQ(View(t.P), view);
    // The bar, the indicator and the help item are drawn back as they were.
    EXPECT_TRUE(SameCells(before, t.P.Screen));
    ExpectNoFailureLineAfterTheNextLoad(t);
}

TEST(CopyFiles, NothingTaggedCopiesTheFileUnderTheCursor) {
    TestProgram t;
    t.Load(MakeDirectory(40));
    t.PlaceCursor(22);
    CopyFiles(t.P);
    EXPECT_EQ(t.Files.Content("orblis$.tmp"), " 1   2093056   2200  F0022.TXT;1\r\n");
    EXPECT_EQ(t.Reader.Runs(), 1);
}

TEST(CopyFiles, NothingTaggedOnADirectoryDoesNothingAtAll) {
    for (int index : {1, 2, 3}) {
        TestProgram t;
        t.Load(MakeDirectory(40));
        t.PlaceCursor(index);
        const Bytes jobFile = t.Files.Content("orblis$.tmp");
        t.Files.ClearLog();
        const Console before = t.P.Screen;
        CopyFiles(t.P);
        EXPECT_EQ(t.Files.Content("orblis$.tmp"), jobFile) << index;
        EXPECT_TRUE(t.Files.Log().empty()) << index;
        EXPECT_EQ(t.Reader.Runs(), 0) << index;
        EXPECT_TRUE(SameCells(before, t.P.Screen)) << index;
    }
}

TEST(CopyFiles, AFailedJobShowsTheReadersLineOnTheBottomBar) {
    TestProgram t;
    TagThreeOnTwoPages(t);
    const Console before = t.P.Screen;
    const ViewState view = View(t.P);
    t.Reader.SetOutcome(ScriptedReader::Outcome::Fail, "kelvar: BIG.ISO;1: range past the end");

    CopyFiles(t.P);

    EXPECT_EQ(t.P.Screen.RowBytes(25).substr(3, 37), "kelvar: BIG.ISO;1: range past the end");
    EXPECT_EQ(ColourRow(t.P.Screen, 25).substr(3, 37), std::string(37, 'F'));
    EXPECT_EQ(ChangedRows(before, t.P.Screen), std::set<int>{25});
    EXPECT_EQ(View(t.P), view);
    ExpectNoFailureLineAfterTheNextLoad(t);
}

// While the reader runs its reports stand on row 25 in colour 15, over the
// bar drawn again (the failure line of an earlier job gone), with the cursor
// back where the run put it; the copy's end draws the bar as ever.
TEST(CopyFiles, TheReadersProgressStandsOnTheBarWhileItRuns) {
    TestProgram t;
    TagThreeOnTwoPages(t);
    const Console before = t.P.Screen;
    DrawFailureLine(t.P.Screen, "kelvar: F0001.TXT;1: an earlier failure of some length");
    ReaderProgress first;
    first.FilesTotal = 3;
    first.BytesTotal = 2623;
    first.Name = "EMPTY.DAT";
    ReaderProgress second = first;
    second.FilesDone = 2;
    second.BytesDone = 123;
    second.Rate = 614400;
    second.Name = "F0025.TXT;1";
    t.Reader.Reports = {first, second};
    std::vector<std::string> rows;
    t.Reader.AfterReport = [&](size_t) {
        rows.push_back(RowUtf8(t.P.Screen, 25));
        EXPECT_EQ(ColourRow(t.P.Screen, 25), "33" + std::string(76, 'F') + "33");
        EXPECT_EQ(t.P.Screen.CursorRow(), 1);
        EXPECT_EQ(t.P.Screen.CursorColumn(), 80);
    };

    CopyFiles(t.P);

    const std::string indicator = "  2/  3 頁 ├╯";
    EXPECT_EQ(
        rows,
        (std::vector<std::string>{
            "╰┤ コピー中 0/3個   0% EMPTY.DAT" + std::string(31, ' ') + "0B/s" + indicator,
            "╰┤ コピー中 2/3個   4% F0025.TXT;1" + std::string(26, ' ') + "600KB/s" + indicator}));
    EXPECT_TRUE(SameCells(before, t.P.Screen));
}

TEST(CopyFiles, AForcedStopDuringTheRunEndsTheProgramAfterIt) {
    TestProgram t;
    TagThreeOnTwoPages(t);
    t.Reader.OnRun = [&](int) { t.Keys.RaiseForcedStop(); };
    EXPECT_THROW(CopyFiles(t.P), ProgramEnd);
    EXPECT_EQ(RowText(t.P.Screen, 2), "強制終了しました。");
    EXPECT_FALSE(t.Files.Exists("orblis$.tmp"));
}

TEST(SelectedFiles, EmptyListingSelectsNothing) {
    TestProgram t;
    t.Load(MakeDirectory(5));
    t.P.State.EntryCount = 0;  // row 1 still holds the self entry, row 4 a file
    t.P.State.CursorIndex = 4;
    EXPECT_TRUE(SelectedFiles(t.P).empty());
}

// A file in several extents goes whole, in order and once, whichever of its
// rows is under the cursor or tagged, however many of them carry a tag.
TEST(SelectedFiles, AFileInSeveralExtentsIsAllItsRowsInOrderOnce) {
    struct Case {
        const char* Title;
        std::vector<int> Tagged;  // rows whose tag bit is set
        int Cursor;
        std::vector<int> Selected;
    };
    const Case cases[] = {
        {"the cursor on the first extent", {}, 4, {4, 5, 6}},
        {"the cursor on a middle extent", {}, 5, {4, 5, 6}},
        {"the cursor on the last extent, on page 2", {}, 20, {17, 18, 19, 20}},
        {"the cursor on a file of one extent", {}, 7, {7}},
        {"a tag on one row of the file alone", {5}, 21, {4, 5, 6}},
        {"tags on two rows of one file, and the file after", {18, 20, 21}, 1, {17, 18, 19, 20, 21}},
        {"whole files tagged", {3, 4, 5, 6, 7}, 1, {3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        TestProgram t;
        t.Load(ExtentsDirectory());
        for (int i : c.Tagged) t.P.Table[i].EntryFlags = FlagTagged;
        t.P.State.TaggedCount = int32_t(c.Tagged.size());
        t.PlaceCursor(c.Cursor);
        EXPECT_EQ(SelectedFiles(t.P), c.Selected);
    }
}

TEST(CopyFiles, AFileInSeveralExtentsIsOneJobLinePerExtentInOrder) {
    TestProgram t;
    t.Load(ExtentsDirectory());
    t.PlaceCursor(6);
    CopyFiles(t.P);
    EXPECT_EQ(t.Files.Content("orblis$.tmp"),
              " 1   102400   2048  SPLIT.BIN;1\r\n"
              " 1   104448   2048  SPLIT.BIN;1\r\n"
              " 1   106496   100  SPLIT.BIN;1\r\n");
    EXPECT_EQ(t.Reader.Runs(), 1);
}

}  // namespace
}  // namespace orblis::testing
