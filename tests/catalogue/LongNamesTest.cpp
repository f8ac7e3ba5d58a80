// Listings with --long-names over images made record by record: the Rock
// Ridge names (and their CE areas), relocated directories where they belong,
// zisofs files at their real size, the Joliet tree where the primary one has
// no Rock Ridge, UTF-8 identifiers, and the jobs all that costs.

#include <gtest/gtest.h>

#include "catalogue/Jobs.h"
#include "catalogue/LongNames.h"
#include "catalogue/Navigation.h"
#include "catalogue/StartUp.h"
#include "commands/Copy.h"
#include "model/Texts.h"
#include "tests/catalogue/CatalogueRig.h"
#include "tests/fixtures/RockRidge.h"
#include "tests/fixtures/ScreenText.h"

namespace orblis::testing {
namespace {

const Bytes Self(SelfEntryName);
const Bytes Parent(ParentEntryName);
const Bytes Nihongo("\x93\xFA\x96\x7B\x8C\xEA");  // 日本語
const Bytes Shiryo("\x8E\x91\x97\xBF");           // 資料 in Shift-JIS

RecordOptions WithEntries(const Bytes& entries) {
    RecordOptions options;
    options.SystemUse = entries;
    return options;
}

Bytes RockRidgeSelf(uint32_t extent, uint32_t size, const Bytes& entries = {}) {
    return Record(Bytes(1, '\0'), extent, size, IsoDirectory, DefaultStamp, WithEntries(entries));
}

Bytes RockRidgeParent(uint32_t extent, uint32_t size, const Bytes& entries) {
    return Record(Bytes(1, '\1'), extent, size, IsoDirectory, DefaultStamp, WithEntries(entries));
}

Bytes NamedFile(const Bytes& identifier, uint32_t extent, uint32_t size, const Bytes& entries) {
    return Record(identifier, extent, size, 0, DefaultStamp, WithEntries(entries));
}

Bytes NamedDirectory(const Bytes& identifier, uint32_t extent, uint32_t size,
                     const Bytes& entries) {
    return Record(identifier, extent, size, IsoDirectory, DefaultStamp, WithEntries(entries));
}

// A Program with --long-names over the fakes, recording every job it runs.
struct LongNamesRig : CatalogueRig {
    explicit LongNamesRig(const Bytes& disc, bool longNames = true) {
        Reader.SetDisc(disc);
        if (longNames) Program.LongNames = &Encoding;
        Reader.OnRun = [this](int) {
            std::vector<ReaderJob> jobs;
            ParseJobFile(Files.Content("orblis$.tmp"), jobs);
            Jobs.insert(Jobs.end(), jobs.begin(), jobs.end());
        };
        StartUp(Program);
    }
    void Enter(int row) {
        Program.State.CursorIndex = row;
        Program.State.CursorRow = row;
        ReturnKey(Program);
    }
    int RowNamed(const Bytes& name) const {
        for (int i = 1; i <= Program.State.EntryCount; ++i) {
            if (Program.Table[i].EntryName == name) return i;
        }
        return 0;
    }

    FakeEncoding Encoding;
    std::vector<ReaderJob> Jobs;
};

ReaderJob Dump(int64_t start, int64_t count) { return {1, start, count, "orblis$.dat"}; }

// The root (20) with Rock Ridge: SP and a CE area (ER, as the mastering tools
// write it) in its own record; names of every kind; a long name continued in
// a CE area of block 25; a zisofs file; RR_MOVED (22), which holds the
// directory "deep" (23) relocated from A (21).
Bytes RockRidgeDisc() {
    ImageBuilder image;
    image.VolumeIdentifier("NAMES").Root(20, 2048);
    const Bytes continued = NmEntry(Bytes(100, 'g') + ".txt");
    image.Block(25, Bytes(300, 'e') + continued);
    image.Directory(20, DirectoryBuilder()
                            .Add(RockRidgeSelf(20, 2048, SpEntry(0) + CeEntry(26, 0, 200)))
                            .Add(RockRidgeParent(20, 2048, {}))
                            .Add(NamedFile("README.TXT;1", 30, 5, NmEntry("readme.txt")))
                            .Add(NamedFile("________.TXT;1", 31, 6, NmEntry("日本語.txt")))
                            .Add(NamedFile("SJIS.;1", 32, 7, NmEntry(Shiryo)))
                            .Add(NamedFile("LONG.TXT;1", 33, 8,
                                           NmEntry(Bytes(100, 'l'), NameContinues) +
                                               CeEntry(25, 300, uint32_t(continued.size()))))
                            .Add(NamedFile("Z.TXT;1", 34, 50, NmEntry("z.txt") + ZfEntry(240000)))
                            .Add(NamedFile("PLAIN.TXT;1", 35, 9, {}))
                            .Add(NamedDirectory("A", 21, 2048, NmEntry("a")))
                            .Add(NamedDirectory("RR_MOVED", 22, 2048, NmEntry("rr_moved"))));
    image.Directory(21, DirectoryBuilder()
                            .Add(RockRidgeSelf(21, 2048))
                            .Add(RockRidgeParent(20, 2048, {}))
                            .Add(NamedFile("DEEP", 40, 0, NmEntry("deep") + ClEntry(23)))
                            .Add(NamedDirectory("RR_MOVED", 27, 2048, NmEntry("rr_moved"))));
    image.Directory(22, DirectoryBuilder()
                            .Add(RockRidgeSelf(22, 2048))
                            .Add(RockRidgeParent(20, 2048, {}))
                            .Add(NamedDirectory("DEEP", 23, 4096, NmEntry("deep") + ReEntry())));
    image.Directory(23, DirectoryBuilder()
                            .Add(RockRidgeSelf(23, 4096))
                            .Add(RockRidgeParent(22, 2048, PlEntry(21)))
                            .NextBlock()
                            .Add(NamedFile("INNER.TXT;1", 41, 3, NmEntry("inner.txt"))));
    image.Directory(27, DirectoryBuilder().Add(SelfRecord(27, 2048)));
    image.Block(41, "end");
    return image.Build();
}

TEST(LongNamesTest, ARockRidgeListingShowsTheNamesTheAuthorsGave) {
    LongNamesRig rig(RockRidgeDisc());
    const BrowserState& state = rig.Program.State;
    EXPECT_EQ(state.VolumeLabel, "NAMES                           ");
    EXPECT_EQ(DecodedRows(rig.Program), (std::vector<RowSummary>{
                                            {6, Self, 20, 2048},
                                            {10, Parent, 20, 2048},
                                            {0, "readme.txt", 30, 5},
                                            {0, Nihongo + ".txt", 31, 6},
                                            {0, Shiryo, 32, 7},
                                            {0, Bytes(100, 'l') + Bytes(100, 'g') + ".txt", 33, 8},
                                            {0, "z.txt", 34, 240000},
                                            {0, "PLAIN.TXT;1", 35, 9},
                                            {2, "a\\", 21, 2048},
                                        }))
        << "RR_MOVED is hidden in the root";
    EXPECT_EQ(state.FileCount, 6);
    EXPECT_EQ(state.FileBytes, 5 + 6 + 7 + 8 + 240000 + 9);
    // The descriptors in one job from the usual byte, the root, and the one
    // CE area a name needs (not the root's own, which names no file).
    EXPECT_EQ(rig.Jobs, (std::vector<ReaderJob>{Dump(32808, 16344), Dump(20 * 2048, 2048),
                                                Dump(25 * 2048, 2048)}));
    // The job lines carry the name as shown and the real size.
    EXPECT_EQ(FileJobLine(rig.Program, 4), JobLine(1, 31 * 2048, 6, Nihongo + ".txt"));
    EXPECT_EQ(FileJobLine(rig.Program, 7), JobLine(1, 34 * 2048, 240000, "z.txt"));
}

// RR_MOVED, hidden in the root, is no record left out: row 25 says nothing
// of a root that the table holds whole, and counts only the records it would
// show of a larger one.
TEST(LongNamesTest, RecordsTheListingHidesAreNotCountedAsLeftOut) {
    LongNamesRig small(RockRidgeDisc());
    EXPECT_EQ(RowUtf8(small.Program.Screen, 25), "╰┤" + std::string(65, ' ') + "  1/  1 頁 ├╯");

    // The self and parent records, RR_MOVED, 4094 files: 4097 records, of
    // which the table takes 4096 and shows 4095.
    DirectoryBuilder root;
    root.Add(RockRidgeSelf(20, 0, SpEntry(0)))
        .Add(RockRidgeParent(20, 0, {}))
        .Add(NamedDirectory("RR_MOVED", 19, 2048, NmEntry("rr_moved")));
    for (int i = 0; i < 4094; ++i) root.Add(Record('F' + std::to_string(i) + ";1", 19, 1));
    ImageBuilder image;
    image.VolumeIdentifier("MANY").Root(20, root.Blocks() * 2048).Directory(20, root);
    LongNamesRig large(image.Build());
    EXPECT_EQ(large.Program.State.EntryCount, 4095);
    EXPECT_EQ(RowUtf8(large.Program.Screen, 25),
              "╰┤ 4096件中4095件を表示" + std::string(44, ' ') + "  1/228 頁 ├╯");
}

TEST(LongNamesTest, ARelocatedDirectoryIsEnteredWhereItBelongsAndLeftForItsRealParent) {
    LongNamesRig rig(RockRidgeDisc());
    rig.Enter(rig.RowNamed("a\\"));
    EXPECT_EQ(rig.Program.State.CurrentPath, ":\\a\\");
    EXPECT_EQ(DecodedRows(rig.Program), (std::vector<RowSummary>{
                                            {6, Self, 21, 2048},
                                            {10, Parent, 20, 2048},
                                            {2, "deep\\", 23, 0},
                                            {2, "rr_moved\\", 27, 2048},
                                        }))
        << "the CL entry makes a directory of its file; RR_MOVED shows below the root";
    EXPECT_EQ(rig.Program.State.FileCount, 0);

    rig.Jobs.clear();
    rig.Enter(3);
    EXPECT_EQ(rig.Program.State.CurrentPath, ":\\a\\deep\\");
    EXPECT_EQ(rig.Jobs, (std::vector<ReaderJob>{Dump(23 * 2048, 2048), Dump(23 * 2048, 4096)}))
        << "its length comes from its own record";
    EXPECT_EQ(DecodedRows(rig.Program), (std::vector<RowSummary>{
                                            {6, Self, 23, 4096},
                                            {10, Parent, 21, 0},
                                            {0, "inner.txt", 41, 3},
                                        }));

    rig.Jobs.clear();
    BsKey(rig.Program);
    EXPECT_EQ(rig.Program.State.CurrentPath, ":\\a\\");
    EXPECT_EQ(rig.Jobs, (std::vector<ReaderJob>{Dump(21 * 2048, 2048), Dump(21 * 2048, 2048)}))
        << "back to the real parent, not RR_MOVED";
    EXPECT_EQ(rig.RowNamed("deep\\"), 3);
}

TEST(LongNamesTest, WithoutTheOptionTheSameDiscIsListedAsRecorded) {
    LongNamesRig rig(RockRidgeDisc(), false);
    EXPECT_EQ(rig.Jobs, (std::vector<ReaderJob>{Dump(32808, 4096), Dump(20 * 2048, 2048)}));
    std::vector<Bytes> names;
    for (const RowSummary& row : DecodedRows(rig.Program)) names.push_back(row.Name);
    EXPECT_EQ(names,
              (std::vector<Bytes>{Self, Parent, "README.TXT;1", "________.TXT;1", "SJIS.;1",
                                  "LONG.TXT;1", "Z.TXT;1", "PLAIN.TXT;1", "A\\", "RR_MOVED\\"}));
    EXPECT_EQ(rig.Program.State.FileBytes, 5 + 6 + 7 + 8 + 50 + 9);
    EXPECT_EQ(rig.Encoding.Calls, 0);
}

// Without Rock Ridge: the Joliet tree of block 17's descriptor (root 22).
Bytes JolietDisc(bool withJoliet = true) {
    ImageBuilder image;
    image.VolumeIdentifier("JOLIET").Root(20, 2048);
    if (withJoliet) image.Block(17, JolietDescriptor(22, 2048)).Block18(TerminatorDescriptor());
    image.Directory(20, DirectoryBuilder()
                            .Add(SelfRecord(20, 2048))
                            .Add(ParentRecord(20, 2048))
                            .Add(Record("README.TXT;1", 30, 5))
                            .Add(Record("caf\xC3\xA9 \xE6\x97\xA5.txt", 31, 6))
                            .Add(Record(Shiryo, 32, 7))
                            .Add(DirectoryRecord("SUB", 21, 2048)));
    image.Directory(21, DirectoryBuilder().Add(SelfRecord(21, 2048)).Add(ParentRecord(20, 2048)));
    image.Directory(22, DirectoryBuilder()
                            .Add(SelfRecord(22, 2048))
                            .Add(ParentRecord(22, 2048))
                            .Add(Record(Ucs2(U"ReadMe.txt;1"), 30, 5))
                            .Add(Record(Ucs2(U"日本語 😀é.txt"), 31, 6))
                            .Add(Record(Ucs2(U"a") + "\xDC\x00", 32, 7))
                            .Add(DirectoryRecord(Ucs2(U"Sub Dir"), 23, 2048)));
    image.Directory(23, DirectoryBuilder()
                            .Add(SelfRecord(23, 2048))
                            .Add(ParentRecord(22, 2048))
                            .Add(Record(Ucs2(U"inner.txt"), 33, 1)));
    image.Block(33, "x");
    return image.Build();
}

TEST(LongNamesTest, WithoutRockRidgeTheJolietTreeIsShown) {
    LongNamesRig rig(JolietDisc());
    EXPECT_EQ(rig.Program.State.VolumeLabel, "JOLIET                          ");
    EXPECT_EQ(DecodedRows(rig.Program), (std::vector<RowSummary>{
                                            {6, Self, 22, 2048},
                                            {10, Parent, 22, 2048},
                                            {0, "ReadMe.txt", 30, 5},
                                            {0, Nihongo + " \x81\xAC\xFF.txt", 31, 6},
                                            {0, "a\xFF", 32, 7},
                                            {2, "Sub Dir\\", 23, 2048},
                                        }));
    EXPECT_EQ(rig.Jobs, (std::vector<ReaderJob>{Dump(32808, 16344), Dump(20 * 2048, 2048),
                                                Dump(22 * 2048, 2048)}));
    rig.Enter(6);
    EXPECT_EQ(rig.Program.State.CurrentPath, ":\\Sub Dir\\");
    EXPECT_EQ(rig.RowNamed("inner.txt"), 3);
    BsKey(rig.Program);
    EXPECT_EQ(rig.RowNamed("ReadMe.txt"), 3);
}

TEST(LongNamesTest, WithNeitherTreeUtf8IdentifiersAreDecodedAndTheOthersShownAsRecorded) {
    LongNamesRig rig(JolietDisc(false));
    std::vector<Bytes> names;
    for (const RowSummary& row : DecodedRows(rig.Program)) names.push_back(row.Name);
    EXPECT_EQ(names, (std::vector<Bytes>{Self, Parent, "README.TXT;1", "caf\xFF \x93\xFA.txt",
                                         Shiryo, "SUB\\"}));
}

TEST(LongNamesTest, ADirectoryOfMoreRecordsThanRowsGetsTheNamesOfTheRowsItShows) {
    // 5000 records over many blocks: each of the 4096 rows gets the name of
    // its own record.
    constexpr int Files = 5000;
    DirectoryBuilder root;
    root.Add(RockRidgeSelf(20, 0, SpEntry(0))).Add(RockRidgeParent(20, 0, {}));
    for (int i = 1; i <= Files; ++i) {
        root.Add(NamedFile('F' + std::to_string(i) + ".;1", 30, uint32_t(i),
                           NmEntry("file number " + std::to_string(i))));
    }
    const uint32_t size = root.Blocks() * 2048;
    ImageBuilder image;
    image.Root(20, size).Directory(20, root);
    LongNamesRig rig(image.Build());
    const BrowserState& state = rig.Program.State;
    ASSERT_EQ(state.EntryCount, EntryTableRows);
    for (int row = 3; row <= EntryTableRows; ++row) {
        ASSERT_EQ(rig.Program.Table[row].EntryName, "file number " + std::to_string(row - 2));
        ASSERT_EQ(rig.Program.Table[row].EntrySize, uint32_t(row - 2));
    }
    EXPECT_EQ(state.FileCount, EntryTableRows - 2);
}

TEST(LongNamesTest, HostileSystemUseAreasCostNoMoreThanAFewJobs) {
    // Thirty names continued in CE areas 100 blocks apart, one whose areas
    // lead to each other for ever, one whose area would run out of its block,
    // and entries whose lengths are wrong.
    ImageBuilder image;
    image.Root(20, 2048 * 3);
    DirectoryBuilder root;
    root.Add(RockRidgeSelf(20, 2048 * 3, SpEntry(0))).Add(RockRidgeParent(20, 2048, {}));
    for (uint32_t i = 0; i < 30; ++i) {
        const Bytes piece = NmEntry('-' + std::to_string(i));
        image.Block(100 + 100 * i, piece);
        root.Add(NamedFile(
            'F' + std::to_string(i) + ".;1", 50, 1,
            NmEntry("far", NameContinues) + CeEntry(100 + 100 * i, 0, uint32_t(piece.size()))));
    }
    const Bytes loop = NmEntry("o", NameContinues) + CeEntry(30, 0, 34);
    image.Block(30, loop);
    root.Add(NamedFile("LOOP.;1", 50, 1, NmEntry("l", NameContinues) + CeEntry(30, 0, 34)));
    root.Add(NamedFile("OUT.;1", 50, 1, NmEntry("out", NameContinues) + CeEntry(30, 2000, 100)));
    root.Add(NamedFile("SHORT.;1", 50, 1, "NM\x02\x01" + NmEntry("never")));
    root.Add(NamedFile("OVER.;1", 50, 1, "NM\x7F\x01\x00over"));
    image.Directory(20, root);
    image.Block(3100, "end");
    LongNamesRig rig(image.Build());

    // Eight jobs for CE areas at the most: block 30 and the first seven of
    // the far blocks; the names whose areas they leave unread keep what their
    // records hold, and the loop gets no second round.
    EXPECT_EQ(rig.Jobs.size(), 2u + 8);
    int completed = 0;
    for (int i = 1; i <= rig.Program.State.EntryCount; ++i) {
        const Bytes& name = rig.Program.Table[i].EntryName;
        if (name.starts_with("far-")) ++completed;
    }
    EXPECT_EQ(completed, 7);
    EXPECT_NE(rig.RowNamed("far"), 0);
    EXPECT_NE(rig.RowNamed("lo"), 0);
    EXPECT_NE(rig.RowNamed("out"), 0) << "an area past its block is not read";
    EXPECT_NE(rig.RowNamed("SHORT.;1"), 0);
    EXPECT_NE(rig.RowNamed("OVER.;1"), 0);
    EXPECT_EQ(rig.Program.State.EntryCount, 2 + 30 + 4);
}

}  // namespace
}  // namespace orblis::testing
