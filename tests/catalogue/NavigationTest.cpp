#include <gtest/gtest.h>

#include "catalogue/DirectoryRecords.h"
#include "catalogue/Jobs.h"
#include "catalogue/Navigation.h"
#include "catalogue/StartUp.h"
#include "model/Texts.h"
#include "tests/catalogue/CatalogueRig.h"

namespace orblis::testing {
namespace {

const Bytes Self(SelfEntryName);
const Bytes Parent(ParentEntryName);
const Bytes Sonota("\x83\x5C\x82\xCC\x91\xBC");  // ソの他: the first trail byte is 0x5C

// The tree on the disc, each directory with its first block:
//   root (20)   A.TXT;1, DIR1 (21), ODD (25), ソの他 (28)
//   DIR1 (21)   F1.TXT;1, DIR2 (22)
//   DIR2 (22)   DIR3 (23)
//   DIR3 (23)   DEEP.TXT;1
//   ODD (25)    no self or parent record: X (24), EMPTY (26, length 0), NOPARENT.TXT;1
//   ソの他 (28)  BIG (27)
//   BIG (27)    the self record, 29 files, then its parent record in row 31
ImageBuilder Tree() {
    ImageBuilder image;
    image.VolumeIdentifier("TREE").Root(20, 2048);
    image.Directory(20, DirectoryBuilder()
                            .Add(SelfRecord(20, 2048))
                            .Add(ParentRecord(20, 2048))
                            .Add(Record("A.TXT;1", 40, 5))
                            .Add(DirectoryRecord("DIR1", 21, 2048))
                            .Add(DirectoryRecord("ODD", 25, 2048))
                            .Add(DirectoryRecord(Sonota, 28, 2048)));
    image.Directory(21, DirectoryBuilder()
                            .Add(SelfRecord(21, 2048))
                            .Add(ParentRecord(20, 2048))
                            .Add(Record("F1.TXT;1", 41, 6))
                            .Add(DirectoryRecord("DIR2", 22, 2048)));
    image.Directory(22, DirectoryBuilder()
                            .Add(SelfRecord(22, 2048))
                            .Add(ParentRecord(21, 2048))
                            .Add(DirectoryRecord("DIR3", 23, 2048)));
    image.Directory(23, DirectoryBuilder()
                            .Add(SelfRecord(23, 2048))
                            .Add(ParentRecord(22, 2048))
                            .Add(Record("DEEP.TXT;1", 42, 7)));
    image.Directory(24, DirectoryBuilder().Add(SelfRecord(24, 2048)).Add(ParentRecord(25, 2048)));
    image.Directory(25, DirectoryBuilder()
                            .Add(DirectoryRecord("X", 24, 2048))
                            .Add(DirectoryRecord("EMPTY", 26, 0))
                            .Add(Record("NOPARENT.TXT;1", 43, 8)));
    DirectoryBuilder big;
    big.Add(SelfRecord(27, 2048));
    for (int i = 1; i <= 29; ++i) big.Add(Record('B' + std::to_string(i), 50 + i, 1));
    big.Add(ParentRecord(28, 2048));
    image.Directory(27, big);
    image.Directory(28, DirectoryBuilder()
                            .Add(SelfRecord(28, 2048))
                            .Add(ParentRecord(20, 2048))
                            .Add(DirectoryRecord("BIG", 27, 2048)));
    return image;
}

struct NavigationRig : CatalogueRig {
    NavigationRig() {
        Reader.SetDisc(Tree().Build());
        StartUp(Program);
    }
    // Puts the cursor on row index of page 1 (tests use short listings).
    void Cursor(int index) {
        Program.State.CursorIndex = index;
        Program.State.CursorRow = index;
    }
    std::vector<Bytes> Names() const {
        std::vector<Bytes> names;
        for (const RowSummary& row : DecodedRows(Program)) names.push_back(row.Name);
        return names;
    }
    Bytes Path() const { return Program.State.CurrentPath; }
};

bool SameScreen(const Console& a, const Console& b) {
    for (int row = 1; row <= Console::Rows; ++row) {
        for (int column = 1; column <= Console::Columns; ++column) {
            if (!(a.At(row, column) == b.At(row, column))) return false;
        }
    }
    return true;
}

TEST(NavigationTest, EntersThreeLevelsAndBacksOutWithBs) {
    NavigationRig rig;
    rig.Cursor(4);
    ReturnKey(rig.Program);
    EXPECT_EQ(rig.Path(), ":\\DIR1\\");
    EXPECT_EQ(rig.Files.Content(JobFileName), " 1   43008   2048  orblis$.dat\r\n");
    EXPECT_EQ(rig.Names(), (std::vector<Bytes>{Self, Parent, "F1.TXT;1", "DIR2\\"}));
    rig.Cursor(4);
    ReturnKey(rig.Program);
    rig.Cursor(3);
    ReturnKey(rig.Program);
    EXPECT_EQ(rig.Path(), ":\\DIR1\\DIR2\\DIR3\\");
    EXPECT_EQ(rig.Names(), (std::vector<Bytes>{Self, Parent, "DEEP.TXT;1"}));
    EXPECT_EQ(rig.DumpJob().Start, 23 * 2048);

    struct Step {
        int Cursor;
        Bytes Path;
        int64_t Extent;
        Bytes JobFile;
    };
    const Step steps[] = {
        {3, ":\\DIR1\\DIR2\\", 22, " 1   45056   2048  orblis$.dat\r\n"},
        {1, ":\\DIR1\\", 21, " 1   43008   2048  orblis$.dat\r\n"},
        {2, ":\\", 20, " 1   40960   2048  orblis$.dat\r\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Path);
        rig.Cursor(step.Cursor);
        BsKey(rig.Program);
        EXPECT_EQ(rig.Path(), step.Path);
        EXPECT_EQ(rig.DumpJob().Start, step.Extent * 2048);
        EXPECT_EQ(rig.Files.Content(JobFileName), step.JobFile);
        EXPECT_EQ(rig.Program.State.CursorIndex, 1);
        EXPECT_EQ(rig.Program.State.CurrentPage, 1);
    }
    EXPECT_EQ(rig.Names(),
              (std::vector<Bytes>{Self, Parent, "A.TXT;1", "DIR1\\", "ODD\\", Sonota + "\\"}));

    // At the root a fourth BS does nothing at all.
    int runs = rig.Reader.Runs();
    Console before = rig.Program.Screen;
    BsKey(rig.Program);
    EXPECT_EQ(rig.Reader.Runs(), runs);
    EXPECT_EQ(rig.Path(), ":\\");
    EXPECT_TRUE(SameScreen(before, rig.Program.Screen));
}

TEST(NavigationTest, ShowsTheBusyItemWhileTheReaderRuns) {
    NavigationRig rig;
    Bytes rowOne;
    int colour = 0;
    rig.Reader.OnRun = [&](int) { rowOne = rig.Program.Screen.RowBytes(1); };
    rig.Cursor(4);
    ReturnKey(rig.Program);
    EXPECT_EQ(rowOne.substr(0, BusyReturn.size()), BusyReturn);

    rig.Reader.OnRun = [&](int) {
        rowOne = rig.Program.Screen.RowBytes(1);
        colour = rig.Program.Screen.At(1, 26).Colour;
    };
    BsKey(rig.Program);
    EXPECT_EQ(rowOne.substr(25, BusyBs.size()), BusyBs);
    EXPECT_EQ(colour, 14);

    rig.Cursor(4);
    ReturnKey(rig.Program);
    rig.Cursor(2);
    rig.Reader.OnRun = [&](int) {
        rowOne = rig.Program.Screen.RowBytes(1);
        colour = rig.Program.Screen.At(1, 1).Colour;
    };
    ReturnKey(rig.Program);  // on the parent entry
    EXPECT_EQ(rig.Path(), ":\\");
    EXPECT_EQ(rowOne.substr(0, BusyReturn.size()), BusyReturn);
    EXPECT_EQ(colour, 14);
    // The redraw of the load takes the highlight away.
    EXPECT_NE(rig.Program.Screen.At(1, 1).Colour, 14);
}

TEST(NavigationTest, ReturnDoesNothingOnFilesTheSelfEntryAndTheRootsParent) {
    NavigationRig rig;
    rig.Program.Table[3].EntryFlags = FlagTagged;
    rig.Program.State.TaggedCount = 1;
    struct ReturnCase {
        const char* Title;
        int Row;
        int16_t Flags;
    };
    const ReturnCase cases[] = {
        {"the self entry", 1, 6},
        {"the parent entry at the root", 2, 10},
        {"a tagged file", 3, 1},
    };
    for (const ReturnCase& c : cases) {
        SCOPED_TRACE(c.Title);
        ASSERT_EQ(rig.Program.Table[c.Row].EntryFlags, c.Flags);
        rig.Cursor(c.Row);
        Console before = rig.Program.Screen;
        ReturnKey(rig.Program);
        EXPECT_EQ(rig.Reader.Runs(), 2);
        EXPECT_EQ(rig.Path(), ":\\");
        EXPECT_TRUE(SameScreen(before, rig.Program.Screen));
    }
    rig.Program.Table[3].EntryFlags = 0;
    rig.Cursor(3);
    ReturnKey(rig.Program);
    EXPECT_EQ(rig.Reader.Runs(), 2);
    EXPECT_EQ(rig.Program.State.TaggedCount, 1);
}

TEST(NavigationTest, BsFindsTheParentEntryOffThePageShown) {
    NavigationRig rig;
    rig.Cursor(6);
    ReturnKey(rig.Program);  // ソの他
    rig.Cursor(3);
    ReturnKey(rig.Program);  // BIG
    EXPECT_EQ(rig.Path(), ":\\" + Sonota + "\\BIG\\");
    ASSERT_EQ(rig.Program.State.EntryCount, 31);
    EXPECT_EQ(rig.Program.State.PageCount, 2);
    BsKey(rig.Program);
    EXPECT_EQ(rig.Path(), ":\\" + Sonota + "\\");
    EXPECT_EQ(rig.DumpJob().Start, 28 * 2048);
    EXPECT_EQ(rig.Names(), (std::vector<Bytes>{Self, Parent, "BIG\\"}));
    // The 0x5C inside ソ is no separator: one more BS reaches the root.
    BsKey(rig.Program);
    EXPECT_EQ(rig.Path(), ":\\");
    EXPECT_EQ(rig.DumpJob().Start, 20 * 2048);
}

// A directory without a parent record is left by BS for the directory it
// was entered from, read again from where it was read then; the ones it was
// entered from before are kept for the next BS.
TEST(NavigationTest, BsWithoutAParentEntryGoesBackWhereItCameFrom) {
    NavigationRig rig;
    rig.Cursor(5);
    ReturnKey(rig.Program);  // ODD: X, EMPTY, NOPARENT.TXT;1
    ASSERT_EQ(rig.Path(), ":\\ODD\\");
    rig.Cursor(1);
    ReturnKey(rig.Program);  // X, whose parent record leads back to ODD
    ASSERT_EQ(rig.Path(), ":\\ODD\\X\\");
    BsKey(rig.Program);
    EXPECT_EQ(rig.Path(), ":\\ODD\\");
    EXPECT_EQ(rig.Files.Content(JobFileName), " 1   51200   2048  orblis$.dat\r\n");

    std::vector<Bytes> rowOne;
    rig.Reader.OnRun = [&](int) { rowOne.push_back(rig.Program.Screen.RowBytes(1)); };
    BsKey(rig.Program);
    EXPECT_EQ(rig.Path(), ":\\");
    EXPECT_EQ(rig.Files.Content(JobFileName), " 1   40960   2048  orblis$.dat\r\n");
    EXPECT_EQ(rig.Names(),
              (std::vector<Bytes>{Self, Parent, "A.TXT;1", "DIR1\\", "ODD\\", Sonota + "\\"}));
    ASSERT_EQ(rowOne.size(), 1u);
    EXPECT_EQ(rowOne[0].substr(25, BusyBs.size()), BusyBs);
    EXPECT_EQ(rig.Program.State.CursorIndex, 1);
}

// An empty listing keeps the rows of the directory before it; Return must not
// act on them. BS goes back where it came from, GoToRoot to the root.
TEST(NavigationTest, AnEmptyListingHasNoEntryUnderTheCursor) {
    NavigationRig rig;
    rig.Cursor(5);
    ReturnKey(rig.Program);  // ODD: row 1 is the directory X
    rig.Cursor(2);
    ReturnKey(rig.Program);  // EMPTY, of length 0
    EXPECT_EQ(rig.Path(), ":\\ODD\\EMPTY\\");
    EXPECT_EQ(rig.Files.Content(JobFileName), " 1   53248   0  orblis$.dat\r\n");
    EXPECT_EQ(rig.Program.State.EntryCount, 0);
    EXPECT_EQ(rig.Program.State.PageCount, 0);
    ASSERT_EQ(rig.Program.Table[1].EntryName, "X\\");

    Console before = rig.Program.Screen;
    ReturnKey(rig.Program);
    EXPECT_EQ(rig.Reader.Runs(), 4);
    EXPECT_EQ(rig.Path(), ":\\ODD\\EMPTY\\");
    EXPECT_TRUE(SameScreen(before, rig.Program.Screen));

    // BS leaves it for ODD, which has no parent record either, and that for
    // the root.
    BsKey(rig.Program);
    EXPECT_EQ(rig.Reader.Runs(), 5);
    EXPECT_EQ(rig.Path(), ":\\ODD\\");
    EXPECT_EQ(rig.Files.Content(JobFileName), " 1   51200   2048  orblis$.dat\r\n");
    EXPECT_EQ(rig.Names(), (std::vector<Bytes>{"X\\", "EMPTY\\", "NOPARENT.TXT;1"}));
    BsKey(rig.Program);
    EXPECT_EQ(rig.Reader.Runs(), 6);
    EXPECT_EQ(rig.Path(), ":\\");
    // At the root BS does nothing.
    BsKey(rig.Program);
    EXPECT_EQ(rig.Reader.Runs(), 6);

    rig.Cursor(5);
    ReturnKey(rig.Program);
    rig.Cursor(2);
    ReturnKey(rig.Program);
    ASSERT_EQ(rig.Path(), ":\\ODD\\EMPTY\\");
    GoToRoot(rig.Program);
    EXPECT_EQ(rig.Reader.Runs(), 10);
    EXPECT_EQ(rig.Path(), ":\\");
    EXPECT_EQ(rig.Program.State.EntryCount, 6);
    // The root read again forgets where the directories were entered from.
    BsKey(rig.Program);
    EXPECT_EQ(rig.Reader.Runs(), 10);
}

TEST(NavigationTest, AReaderThatDidNothingLeavesTheOldListingUnderTheNewPath) {
    NavigationRig rig;
    rig.Reader.SetOutcome(ScriptedReader::Outcome::DoNothing);
    rig.Cursor(4);
    ReturnKey(rig.Program);
    EXPECT_EQ(rig.Path(), ":\\DIR1\\");
    EXPECT_EQ(rig.Names(),
              (std::vector<Bytes>{Self, Parent, "A.TXT;1", "DIR1\\", "ODD\\", Sonota + "\\"}));
    EXPECT_EQ(rig.Program.State.CursorIndex, 1);
    EXPECT_EQ(rig.Program.Screen.RowBytes(25).find("kelvar"), Bytes::npos);
}

TEST(NavigationTest, AFailedMoveShowsTheReadersLineAfterTheRedraw) {
    NavigationRig rig;
    rig.Reader.SetOutcome(ScriptedReader::Outcome::Fail, "kelvar: /dev/sr0: Input/output error");
    rig.Cursor(4);
    ReturnKey(rig.Program);
    EXPECT_EQ(rig.Path(), ":\\DIR1\\");
    EXPECT_EQ(rig.Program.State.EntryCount, 6);
    const Bytes line = "kelvar: /dev/sr0: Input/output error";
    EXPECT_EQ(rig.Program.Screen.RowBytes(25).substr(3, line.size()), line);

    rig.Reader.SetOutcome(ScriptedReader::Outcome::Serve);
    BsKey(rig.Program);
    EXPECT_EQ(rig.Path(), ":\\");
    EXPECT_EQ(rig.Program.Screen.RowBytes(25).find("kelvar"), Bytes::npos);
}

TEST(NavigationTest, GoToRootReadsTheVolumeDescriptorAgain) {
    NavigationRig rig;
    rig.Cursor(4);
    ReturnKey(rig.Program);
    rig.Cursor(4);
    ReturnKey(rig.Program);
    ASSERT_EQ(rig.Path(), ":\\DIR1\\DIR2\\");

    ImageBuilder changed = Tree();
    changed.VolumeIdentifier("CHANGED");
    rig.Reader.SetDisc(changed.Build());
    std::vector<Bytes> jobFiles;
    rig.Reader.OnRun = [&](int) { jobFiles.push_back(rig.Files.Content(JobFileName)); };
    GoToRoot(rig.Program);
    EXPECT_EQ(jobFiles, (std::vector<Bytes>{" 1   32808   4096  orblis$.dat\r\n",
                                            " 1   40960   2048  orblis$.dat\r\n"}));
    EXPECT_EQ(rig.Program.State.VolumeLabel, "CHANGED" + Bytes(25, ' '));
    EXPECT_EQ(rig.Path(), ":\\");
    EXPECT_EQ(rig.Program.State.EntryCount, 6);

    // From the root too: page 1, cursor on row 1, no tags.
    rig.Cursor(3);
    rig.Program.Table[3].EntryFlags = FlagTagged;
    rig.Program.State.TaggedCount = 1;
    rig.Program.State.TaggedBytes = 5;
    GoToRoot(rig.Program);
    EXPECT_EQ(rig.Program.State.CursorIndex, 1);
    EXPECT_EQ(rig.Program.State.CursorRow, 1);
    EXPECT_EQ(rig.Program.State.TaggedCount, 0);
    EXPECT_EQ(rig.Program.State.TaggedBytes, 0);
    EXPECT_EQ(rig.Program.Table[3].EntryFlags, 0);
}

TEST(NavigationTest, BsCutsThePathBackToTheParent) {
    struct PathCase {
        Bytes Path;
        Bytes Parent;
    };
    const PathCase cases[] = {
        {":\\A\\", ":\\"},
        {":\\A\\B\\", ":\\A\\"},
        {":\\LONGER.DIR\\B\\C\\", ":\\LONGER.DIR\\B\\"},
        {":\\" + Sonota + "\\", ":\\"},
        {":\\" + Sonota + "\\" + Sonota + "\\", ":\\" + Sonota + "\\"},
        {":\\\\", ":\\"},              // a directory with an empty name
        {":\\A\\B\\\\", ":\\A\\B\\"},  // and one below B
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.Path);
        NavigationRig rig;
        rig.Program.State.CurrentPath = c.Path;
        BsKey(rig.Program);
        EXPECT_EQ(rig.Path(), c.Parent);
        EXPECT_EQ(rig.Reader.Runs(), 3);
    }
}

}  // namespace
}  // namespace orblis::testing
