#include <gtest/gtest.h>

#include "catalogue/DirectoryRecords.h"
#include "catalogue/Jobs.h"
#include "catalogue/StartUp.h"
#include "commands/Copy.h"
#include "model/Texts.h"
#include "screen/EntryList.h"
#include "tests/catalogue/CatalogueRig.h"
#include "tests/fixtures/ScreenText.h"

namespace orblis::testing {
namespace {

const Bytes Self(SelfEntryName);
const Bytes Parent(ParentEntryName);

// A root of one block at 20 with a file and a directory.
DirectoryBuilder PlainRoot() {
    return DirectoryBuilder()
        .Add(SelfRecord(20, 2048))
        .Add(ParentRecord(20, 2048))
        .Add(Record("A.TXT;1", 30, 1234))
        .Add(DirectoryRecord("SUB", 21, 2048));
}

Bytes PlainDisc(const Bytes& label = "TESTDISC") {
    ImageBuilder image;
    image.VolumeIdentifier(label).Root(20, 2048).Directory(20, PlainRoot());
    return image.Build();
}

TEST(StartUpTest, ReadsTheVolumeAndShowsTheRoot) {
    CatalogueRig rig;
    rig.Program.State.JobLeadNumber = 0;
    rig.Reader.SetDisc(PlainDisc());
    std::vector<Bytes> jobFiles;
    rig.Reader.OnRun = [&](int) { jobFiles.push_back(rig.Files.Content(JobFileName)); };
    StartUp(rig.Program);

    const BrowserState& state = rig.Program.State;
    EXPECT_EQ(state.JobLeadNumber, 1);
    EXPECT_EQ(jobFiles, (std::vector<Bytes>{" 1   32808   4096  orblis$.dat\r\n",
                                            " 1   40960   2048  orblis$.dat\r\n"}));
    EXPECT_EQ(rig.Files.Content(JobFileName), " 1   40960   2048  orblis$.dat\r\n");
    EXPECT_EQ(state.VolumeLabel, "TESTDISC" + Bytes(24, ' '));
    EXPECT_EQ(state.CurrentPath, ":\\");
    EXPECT_EQ(rig.DumpJob().Start, 20 * 2048);
    EXPECT_EQ(rig.DumpJob().Count, 1 * 2048);
    EXPECT_EQ(DecodedRows(rig.Program), (std::vector<RowSummary>{{6, Self, 20, 2048},
                                                                 {10, Parent, 20, 2048},
                                                                 {0, "A.TXT;1", 30, 1234},
                                                                 {2, "SUB\\", 21, 2048}}));
    EXPECT_EQ(state.FileCount, 1);
    EXPECT_EQ(state.FileBytes, 1234);
    EXPECT_EQ(state.PageCount, 1);
    EXPECT_EQ(rig.Files.OpenHandles(), 0);
    // The whole screen was drawn: the label and the path in their fields.
    EXPECT_EQ(rig.Program.Screen.RowBytes(3).substr(2, 10), "TESTDISC  ");
    EXPECT_EQ(rig.Program.Screen.RowBytes(5).substr(2, 4), ":\\  ");
}

// With a supplementary descriptor at 17 and the terminator at 18, block 18 holds
// no path table; the root record of the primary descriptor says where the root is.
TEST(StartUpTest, TakesTheRootFromThePrimaryDescriptorsRootRecord) {
    ImageBuilder image;
    image.Root(25, 4096)
        .Block18(Bytes("\xFF"
                       "CD001\x01",
                       7))
        .Directory(25, DirectoryBuilder()
                           .Add(SelfRecord(25, 4096))
                           .Add(ParentRecord(25, 4096))
                           .NextBlock()
                           .Add(Record("SECOND.TXT;1", 40, 9)));
    CatalogueRig rig;
    rig.Reader.SetDisc(image.Build());
    StartUp(rig.Program);
    EXPECT_EQ(rig.DumpJob().Start, 25 * 2048);
    EXPECT_EQ(rig.DumpJob().Count, 2 * 2048);
    EXPECT_EQ(rig.Files.Content(JobFileName), " 1   51200   4096  orblis$.dat\r\n");
    EXPECT_EQ(DecodedRows(rig.Program),
              (std::vector<RowSummary>{
                  {6, Self, 25, 4096}, {10, Parent, 25, 4096}, {0, "SECOND.TXT;1", 40, 9}}));
}

TEST(StartUpTest, WithoutARootRecordTakesTheRootFromBlock18) {
    ImageBuilder image;
    image.WithoutRootRecord()
        .Block18(Bytes{1, 0} + Le32(30) + Le16(1))
        .Directory(30,
                   DirectoryBuilder().Add(SelfRecord(30, 2048)).Add(Record("B18.TXT;1", 31, 3)));
    CatalogueRig rig;
    rig.Reader.SetDisc(image.Build());
    StartUp(rig.Program);
    EXPECT_EQ(rig.DumpJob().Start, 30 * 2048);
    EXPECT_EQ(rig.DumpJob().Count, 1 * 2048);
    EXPECT_EQ(rig.Files.Content(JobFileName), " 1   61440   2048  orblis$.dat\r\n");
    EXPECT_EQ(DecodedRows(rig.Program),
              (std::vector<RowSummary>{{6, Self, 30, 2048}, {0, "B18.TXT;1", 31, 3}}));
}

TEST(StartUpTest, ANegativeRootLengthFromBlock18AsksForANegativeCount) {
    ImageBuilder image;
    image.WithoutRootRecord().Block18(Bytes{1, 0} + Le32(20) + Le16(0xFFFF));
    CatalogueRig rig;
    rig.Reader.SetDisc(image.Build());
    StartUp(rig.Program);
    EXPECT_EQ(rig.DumpJob().Count, -1 * 2048);
    EXPECT_EQ(rig.Files.Content(JobFileName), " 1   40960  -2048  orblis$.dat\r\n");
    EXPECT_EQ(rig.Program.State.EntryCount, 0);
}

TEST(StartUpTest, WithNoDumpAtAllReachesAnEmptyListing) {
    CatalogueRig rig;
    rig.Reader.SetOutcome(ScriptedReader::Outcome::DoNothing);
    StartUp(rig.Program);
    const BrowserState& state = rig.Program.State;
    EXPECT_EQ(state.VolumeLabel, "");
    EXPECT_EQ(rig.DumpJob().Start, 0);
    EXPECT_EQ(rig.DumpJob().Count, 0);
    EXPECT_EQ(state.EntryCount, 0);
    EXPECT_EQ(state.PageCount, 0);
    EXPECT_EQ(state.CurrentPage, 1);
    EXPECT_EQ(rig.Files.Content(JobFileName), " 1   0   0  orblis$.dat\r\n");
    EXPECT_TRUE(rig.Files.Exists(DumpFileName));
    EXPECT_EQ(rig.Files.Content(DumpFileName), "");
}

TEST(StartUpTest, VolumeLabels) {
    struct LabelCase {
        const char* Title;
        Bytes Disc;
        Bytes Label;
    };
    Bytes shortDisc = Bytes(32808, '\0') + "SHORTLABEL";
    ImageBuilder nulAt6;
    nulAt6.VolumeIdentifier(Bytes("ABCDE\0GHIJ", 10));
    ImageBuilder acrossByte32;
    acrossByte32.VolumeIdentifier(Bytes(31, 'K') + "\x8A\xBF");
    const LabelCase cases[] = {
        {"no NUL: 32 bytes with the trailing spaces", PlainDisc("VOL"), "VOL" + Bytes(29, ' ')},
        {"NUL at byte 6", nulAt6.Build(), "ABCDE"},
        {"a double-byte character across byte 32", acrossByte32.Build(), Bytes(31, 'K')},
        {"a dump of 10 bytes", shortDisc, "SHORTLABEL"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.Title);
        CatalogueRig rig;
        rig.Reader.SetDisc(c.Disc);
        StartUp(rig.Program);
        EXPECT_EQ(rig.Program.State.VolumeLabel, c.Label);
    }
}

TEST(LoadListingTest, CountsPagesOf18Rows) {
    const std::pair<int, int> cases[] = {{0, 0},  {1, 1},  {18, 1},     {19, 2},
                                         {36, 2}, {37, 3}, {4095, 228}, {4096, 228}};
    for (auto [entries, pages] : cases) {
        SCOPED_TRACE(entries);
        DirectoryBuilder directory;
        for (int i = 0; i < entries; ++i) directory.Add(Record('F' + std::to_string(i), 1, 1));
        CatalogueRig rig;
        rig.Files.SetContent(DumpFileName, directory.Build());
        LoadListing(rig.Program, int64_t(directory.Blocks()) * 2048, "");
        EXPECT_EQ(rig.Program.State.EntryCount, entries);
        EXPECT_EQ(rig.Program.State.PageCount, pages);
    }
}

TEST(LoadListingTest, ResetsTheViewAndTheTagsAndRecounts) {
    CatalogueRig rig;
    BrowserState& state = rig.Program.State;
    state.CurrentPage = 3;
    state.CursorIndex = 40;
    state.CursorRow = 4;
    state.TaggedCount = 2;
    state.TaggedBytes = 99;
    state.FileCount = 7;
    state.FileBytes = 777;
    state.EntryCount = 50;
    rig.Program.Table[3].EntryFlags = FlagTagged;
    rig.Files.SetContent(DumpFileName, PlainRoot().Build());
    LoadListing(rig.Program, 2048, "");
    EXPECT_EQ(state.CurrentPage, 1);
    EXPECT_EQ(state.CursorIndex, 1);
    EXPECT_EQ(state.CursorRow, 1);
    EXPECT_EQ(state.TaggedCount, 0);
    EXPECT_EQ(state.TaggedBytes, 0);
    EXPECT_EQ(state.EntryCount, 4);
    EXPECT_EQ(state.FileCount, 1);
    EXPECT_EQ(state.FileBytes, 1234);
    EXPECT_EQ(rig.Program.Table[3].EntryFlags, 0);
}

TEST(LoadListingTest, ShowsTheReaderFailureAfterTheRedrawOnce) {
    CatalogueRig rig;
    rig.Reader.SetDisc(PlainDisc());
    rig.Reader.SetOutcomeOfRun(2, ScriptedReader::Outcome::Fail,
                               "kelvar: /dev/sr0: Input/output error");
    StartUp(rig.Program);
    const Bytes line = "kelvar: /dev/sr0: Input/output error";
    EXPECT_EQ(rig.Program.Screen.RowBytes(25).substr(3, line.size()), line);
    EXPECT_EQ(rig.Program.Screen.At(25, 4).Colour, 15);

    // The next load that goes well draws the bar without it.
    OpenDisc(rig.Program);
    EXPECT_EQ(rig.Program.Screen.RowBytes(25).find("kelvar"), Bytes::npos);
}

// The table keeps 4096 rows; past them row 25 says how many records the
// directory holds and how many are shown, until the bar is drawn again. A
// failure line of the dump job goes before it.
TEST(LoadListingTest, SaysHowManyRecordsAreLeftOutUntilTheBarIsDrawnAgain) {
    struct Case {
        int Records;
        const char* Failure;
        std::string Bar;  // row 25
    };
    const std::string plainBar = "╰┤" + std::string(65, ' ') + "  1/228 頁 ├╯";
    const Case cases[] = {
        {4096, "", plainBar},
        {4097, "", "╰┤ 4097件中4096件を表示" + std::string(44, ' ') + "  1/228 頁 ├╯"},
        {12345, "", "╰┤ 12345件中4096件を表示" + std::string(43, ' ') + "  1/228 頁 ├╯"},
        {5000, "kelvar: x", "╰┤ kelvar: x" + std::string(55, ' ') + "  1/228 頁 ├╯"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Records);
        DirectoryBuilder directory;
        for (int i = 0; i < c.Records; ++i) directory.Add(Record('F' + std::to_string(i), 1, 1));
        CatalogueRig rig;
        rig.Files.SetContent(DumpFileName, directory.Build());
        LoadListing(rig.Program, int64_t(directory.Blocks()) * 2048, c.Failure);
        EXPECT_EQ(rig.Program.State.EntryCount, 4096);
        EXPECT_EQ(RowUtf8(rig.Program.Screen, 25), c.Bar);
        EXPECT_EQ(ColourRow(rig.Program.Screen, 25), "33" + std::string(76, 'F') + "33");

        RestoreBottomBar(rig.Program.Screen, rig.Program.State);
        EXPECT_EQ(RowUtf8(rig.Program.Screen, 25), plainBar);
    }
}

TEST(LoadListingTest, AFailedVolumeJobIsTheOneShown) {
    CatalogueRig rig;
    rig.Reader.SetDisc(PlainDisc());
    StartUp(rig.Program);
    // A copy of A.TXT;1 that fails first.
    rig.Program.State.CursorIndex = 3;
    rig.Program.State.CursorRow = 3;
    rig.Reader.SetOutcomeOfRun(3, ScriptedReader::Outcome::Fail, "left over from a copy");
    CopyFiles(rig.Program);
    ASSERT_NE(rig.Program.Screen.RowBytes(25).find("left over"), Bytes::npos);
    rig.Reader.SetOutcome(ScriptedReader::Outcome::Fail, "kelvar: /dev/cdrom: No medium found");
    rig.Reader.SetOutcomeOfRun(5, ScriptedReader::Outcome::Fail, "kelvar: later");
    OpenDisc(rig.Program);
    EXPECT_NE(rig.Program.Screen.RowBytes(25).find("kelvar: /dev/cdrom: No medium found"),
              Bytes::npos);
    EXPECT_EQ(rig.Program.Screen.RowBytes(25).find("later"), Bytes::npos);
    EXPECT_EQ(rig.Program.Screen.RowBytes(25).find("left over"), Bytes::npos);
}

TEST(StartUpTest, AForcedStopBetweenTheJobsEndsTheRun) {
    CatalogueRig rig;
    rig.Reader.SetDisc(PlainDisc());
    rig.Reader.OnRun = [&](int run) {
        if (run == 1) rig.Keys.RaiseForcedStop();
    };
    EXPECT_THROW(StartUp(rig.Program), ProgramEnd);
    EXPECT_EQ(rig.Reader.Runs(), 1);
    EXPECT_FALSE(rig.Files.Exists(JobFileName));
    EXPECT_FALSE(rig.Files.Exists(DumpFileName));
}

TEST(ReadShiftStateTest, FollowsTheShiftOfTheKeyJustRead) {
    CatalogueRig rig;
    rig.Keys.Push("a", true);
    rig.Keys.Push("b", false);
    rig.Keys.ReadKey(false);
    EXPECT_TRUE(ReadShiftState(rig.Program));
    rig.Keys.ReadKey(false);
    EXPECT_FALSE(ReadShiftState(rig.Program));
    rig.Keys.SetShiftHeld(true);
    EXPECT_TRUE(ReadShiftState(rig.Program));
}

}  // namespace
}  // namespace orblis::testing
