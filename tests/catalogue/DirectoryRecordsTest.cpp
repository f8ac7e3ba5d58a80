#include <gtest/gtest.h>

#include "catalogue/DirectoryRecords.h"
#include "model/Texts.h"
#include "tests/catalogue/CatalogueRig.h"

namespace orblis::testing {
namespace {

const Bytes Self(SelfEntryName);

// "prefix", value with zeros in front to width digits, "suffix".
Bytes Numbered(const char* prefix, int value, size_t width, const char* suffix) {
    Bytes digits = std::to_string(value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return prefix + digits + suffix;
}
const Bytes Parent(ParentEntryName);

struct DecodeCase {
    const char* Title;
    Bytes Dump;
    int64_t DirLength;
    std::vector<RowSummary> Rows;
    int32_t FileCount;
    int64_t FileBytes;
};

// Records with 11-byte names are 44 bytes long: 45 of them after the self and
// parent records (34 bytes each) fill a block exactly.
DirectoryBuilder FullFirstBlock() {
    DirectoryBuilder directory;
    directory.Add(SelfRecord(20, 4096)).Add(ParentRecord(19, 2048));
    for (int i = 0; i < 45; ++i) {
        Bytes name = Numbered("FILE", i, 3, ".T;1");
        directory.Add(Record(name, 100 + i, 1));
    }
    return directory;
}

std::vector<RowSummary> FullFirstBlockRows() {
    std::vector<RowSummary> rows = {{6, Self, 20, 4096}, {10, Parent, 19, 2048}};
    for (int i = 0; i < 45; ++i) {
        Bytes name = Numbered("FILE", i, 3, ".T;1");
        rows.push_back({0, name, uint32_t(100 + i), 1});
    }
    return rows;
}

// Eight records of 250 bytes (by their length bytes), then at byte 2000 a
// record whose name runs over the end of its block into the next one (a
// mastering tool would have started a new block for it).
Bytes NameOverBlockEnd() {
    RecordOptions long250;
    long250.LengthByte = 250;
    Bytes dump;
    for (int i = 0; i < 8; ++i) {
        dump += Record(i == 0 ? Bytes(1, '\0') : "PAD" + std::to_string(i), 40 + i, 1,
                       i == 0 ? IsoDirectory : 0, DefaultStamp, long250);
        dump.resize(250 * (i + 1), '\0');
    }
    dump += Record("ABCDEFGHIJKLMNOPQRST", 30, 7);
    dump.resize(4096, '\0');
    return dump;
}

std::vector<RowSummary> NameOverBlockEndRows() {
    std::vector<RowSummary> rows = {{6, Self, 40, 1}};
    for (int i = 1; i < 8; ++i) rows.push_back({0, "PAD" + std::to_string(i), uint32_t(40 + i), 1});
    rows.push_back({0, "ABCDEFGHIJKLMNOPQRST", 30, 7});
    return rows;
}

std::vector<DecodeCase> DecodeCases() {
    std::vector<DecodeCase> cases;
    cases.push_back({"self, parent, a file and a directory",
                     DirectoryBuilder()
                         .Add(SelfRecord(20, 2048))
                         .Add(ParentRecord(18, 4096))
                         .Add(Record("A.TXT;1", 21, 1234))
                         .Add(DirectoryRecord("SUB", 22, 2048))
                         .Build(),
                     2048,
                     {{6, Self, 20, 2048},
                      {10, Parent, 18, 4096},
                      {0, "A.TXT;1", 21, 1234},
                      {2, "SUB\\", 22, 2048}},
                     1,
                     1234});
    cases.push_back({"two blocks, the first ending in zero bytes",
                     DirectoryBuilder()
                         .Add(SelfRecord(20, 4096))
                         .Add(ParentRecord(20, 4096))
                         .Add(Record("ONE.TXT;1", 30, 10))
                         .NextBlock()
                         .Add(Record("TWO.TXT;1", 31, 20))
                         .Add(DirectoryRecord("D", 32, 2048))
                         .Build(),
                     4096,
                     {{6, Self, 20, 4096},
                      {10, Parent, 20, 4096},
                      {0, "ONE.TXT;1", 30, 10},
                      {0, "TWO.TXT;1", 31, 20},
                      {2, "D\\", 32, 2048}},
                     2,
                     30});
    cases.push_back({"a zero length byte ends its block, whatever follows in it",
                     DirectoryBuilder()
                         .Add(SelfRecord(20, 4096))
                         .Raw(Bytes(10, '\0'))
                         .Raw(Record("HIDDEN.TXT;1", 40, 1))
                         .NextBlock()
                         .Add(Record("NEXT.TXT;1", 41, 2))
                         .Build(),
                     4096,
                     {{6, Self, 20, 4096}, {0, "NEXT.TXT;1", 41, 2}},
                     1,
                     2});
    {
        DirectoryBuilder directory = FullFirstBlock();
        std::vector<RowSummary> rows = FullFirstBlockRows();
        directory.Add(Record("NEXT.TXT;1", 200, 5));
        rows.push_back({0, "NEXT.TXT;1", 200, 5});
        cases.push_back(
            {"a record ending exactly at the block end", directory.Build(), 4096, rows, 46, 50});
    }
    cases.push_back({"hidden and associated records are plain files",
                     DirectoryBuilder()
                         .Add(Record("H.TXT;1", 50, 100, IsoHidden))
                         .Add(Record("A.TXT;1", 51, 200, IsoAssociated))
                         .Build(),
                     2048,
                     {{0, "H.TXT;1", 50, 100}, {0, "A.TXT;1", 51, 200}},
                     2,
                     300});
    // A row per extent, each with its own size; the flag ends a file where
    // anything but a record of the same name follows.
    cases.push_back({"a file in several extents is a row per extent and one file",
                     DirectoryBuilder()
                         .Add(Record("M.BIN;1", 52, 2048, IsoMultiExtent))
                         .Add(Record("M.BIN;1", 53, 2048, IsoMultiExtent | IsoHidden))
                         .Add(Record("M.BIN;1", 54, 300))
                         .Add(Record("X.BIN;1", 60, 400, IsoMultiExtent))
                         .Add(Record("Y.BIN;1", 61, 500, IsoMultiExtent))
                         .Add(DirectoryRecord("Y.BIN;1", 62, 2048))
                         .Add(Record("Z.BIN;1", 63, 600, IsoMultiExtent))
                         .Build(),
                     2048,
                     {{0, "M.BIN;1", 52, 2048, true},
                      {0, "M.BIN;1", 53, 2048, true},
                      {0, "M.BIN;1", 54, 300},
                      {0, "X.BIN;1", 60, 400, true},
                      {0, "Y.BIN;1", 61, 500, true},
                      {2, "Y.BIN;1\\", 62, 2048},
                      {0, "Z.BIN;1", 63, 600, true}},
                     4,
                     5896});
    {
        RecordOptions options;
        options.ExtendedAttributeLength = 5;
        cases.push_back({"an extended attribute record length is stepped over by the length byte",
                         DirectoryBuilder()
                             .Add(Record("EXT.TXT;1", 70, 9, 0, DefaultStamp, options))
                             .Add(Record("AFTER.TXT;1", 71, 1))
                             .Build(),
                         2048,
                         {{0, "EXT.TXT;1", 70, 9}, {0, "AFTER.TXT;1", 71, 1}},
                         2,
                         10});
    }
    {
        Bytes dump = DirectoryBuilder()
                         .Add(SelfRecord(20, 8192))
                         .NextBlock()
                         .Add(Record("B.TXT;1", 80, 3))
                         .Add(Record("A.TXT;1", 81, 4))
                         .Unpadded();
        dump.resize(dump.size() - 4);  // the last name loses "XT;1"
        cases.push_back({"a dump shorter than DirLength ends with zeros",
                         dump,
                         8192,
                         {{6, Self, 20, 8192},
                          {0, "B.TXT;1", 80, 3},
                          {0, Bytes("A.T") + Bytes(4, '\0'), 81, 4}},
                         2,
                         7});
    }
    Bytes example = DirectoryBuilder()
                        .Add(SelfRecord(20, 2048))
                        .Add(ParentRecord(20, 2048))
                        .Add(Record("A.TXT;1", 21, 1234))
                        .Build();
    cases.push_back({"DirLength 0 decodes nothing", example, 0, {}, 0, 0});
    cases.push_back({"a negative DirLength decodes nothing", example, -2048, {}, 0, 0});
    cases.push_back({"a record starting before DirLength is read whole",
                     example,
                     35,
                     {{6, Self, 20, 2048}, {10, Parent, 20, 2048}},
                     0,
                     0});
    cases.push_back({"extents and sizes of 2^31 and more, summed in 64 bits",
                     DirectoryBuilder()
                         .Add(Record("BIG1;1", 0xFFFFFFFF, 0xFFFFFFFF))
                         .Add(Record("BIG2;1", 0x80000000, 0x80000000))
                         .Add(DirectoryRecord("BIGDIR", 0x90000000, 0xFFFFF800))
                         .Build(),
                     2048,
                     {{0, "BIG1;1", 0xFFFFFFFF, 0xFFFFFFFF},
                      {0, "BIG2;1", 0x80000000, 0x80000000},
                      {2, "BIGDIR\\", 0x90000000, 0xFFFFF800}},
                     2,
                     0x17FFFFFFFLL});
    cases.push_back({"the names 0 and 1 are self and parent by the name alone",
                     DirectoryBuilder()
                         .Add(Record(Bytes(1, '\0'), 90, 11, 0))
                         .Add(Record(Bytes(1, '\1'), 91, 12, IsoHidden))
                         .Add(DirectoryRecord(Bytes(2, '\0'), 92, 2048))
                         .Add(Record(Bytes(1, '\2'), 93, 13))
                         .Build(),
                     2048,
                     {{6, Self, 90, 11},
                      {10, Parent, 91, 12},
                      {2, Bytes(2, '\0') + "\\", 92, 2048},
                      {0, Bytes(1, '\2'), 93, 13}},
                     3,
                     36});
    cases.push_back({"names keep every byte: NUL, ESC, CR LF, slash, dot dot, bad Shift-JIS",
                     DirectoryBuilder()
                         .Add(Record(Bytes("A\0B", 3), 1, 1))
                         .Add(Record("\x1B[2J\r\n", 2, 1))
                         .Add(DirectoryRecord("../..", 3, 2048))
                         .Add(Record("\x81\x7F\xFD\x80", 4, 1))
                         .Add(Record("", 5, 1))
                         .Build(),
                     2048,
                     {{0, Bytes("A\0B", 3), 1, 1},
                      {0, "\x1B[2J\r\n", 2, 1},
                      {2, "../..\\", 3, 2048},
                      {0, "\x81\x7F\xFD\x80", 4, 1},
                      {0, "", 5, 1}},
                     4,
                     4});
    cases.push_back({"a name over the block end reads on into the next block", NameOverBlockEnd(),
                     4096, NameOverBlockEndRows(), 8, 14});
    {
        // The same from block 31 on, over the end of the first 32 blocks,
        // which are read together; a record in block 33 after it.
        Bytes dump = Bytes(31 * 2048, '\0') + NameOverBlockEnd() +
                     DirectoryBuilder().Add(Record("AFTER;1", 50, 5)).Build();
        std::vector<RowSummary> rows = NameOverBlockEndRows();
        rows.push_back({0, "AFTER;1", 50, 5});
        cases.push_back(
            {"a name over the end of block 31 reads on too", dump, 34 * 2048, rows, 9, 19});
    }
    return cases;
}

TEST(DecodeDirectoryTest, DecodesDumpsIntoRows) {
    for (const DecodeCase& c : DecodeCases()) {
        SCOPED_TRACE(c.Title);
        CatalogueRig rig;
        rig.Files.SetContent(DumpFileName, c.Dump);
        const int64_t records = DecodeDirectory(rig.Program, c.DirLength);
        EXPECT_EQ(DecodedRows(rig.Program), c.Rows);
        EXPECT_EQ(records, int64_t(c.Rows.size()));
        EXPECT_EQ(rig.Program.State.FileCount, c.FileCount);
        EXPECT_EQ(rig.Program.State.FileBytes, c.FileBytes);
        EXPECT_EQ(rig.Files.OpenHandles(), 0);
    }
}

TEST(DecodeDirectoryTest, FillsTheStampText) {
    CatalogueRig rig;
    rig.Files.SetContent(DumpFileName, DirectoryBuilder()
                                           .Add(Record("OLD;1", 1, 1, 0, {95, 7, 14, 12, 30, 5}))
                                           .Add(Record("Y2K;1", 1, 1, 0, {100, 1, 1, 0, 0, 0}))
                                           .Build());
    DecodeDirectory(rig.Program, 2048);
    ASSERT_EQ(rig.Program.State.EntryCount, 2);
    EXPECT_EQ(rig.Program.Table[1].EntryStamp, "95-07-14 12:30:05");
    EXPECT_EQ(rig.Program.Table[2].EntryStamp, "00-01-01 00:00:00");
}

TEST(DecodeDirectoryTest, StampTextKeepsTwoDigitsOfEachByte) {
    struct StampCase {
        Stamp Bytes;
        const char* Text;
    };
    const StampCase cases[] = {
        {{95, 7, 14, 12, 30, 5}, "95-07-14 12:30:05"},
        {{100, 1, 1, 0, 0, 0}, "00-01-01 00:00:00"},
        {{105, 12, 31, 23, 59, 59}, "05-12-31 23:59:59"},
        {{255, 0, 99, 200, 9, 10}, "55-00-99 00:09:10"},
    };
    for (const StampCase& c : cases) {
        unsigned char bytes[6];
        std::copy(c.Bytes.begin(), c.Bytes.end(), bytes);
        EXPECT_EQ(StampText(bytes), c.Text);
    }
}

TEST(DecodeDirectoryTest, StopsAfterRow4096AndCountsTheRest) {
    DirectoryBuilder directory;
    for (int i = 1; i <= 4100; ++i) {
        Bytes name = Numbered("F", i, 5, ".TXT;1");
        directory.Add(Record(name, uint32_t(i), 10));
    }
    CatalogueRig rig;
    rig.Files.SetContent(DumpFileName, directory.Build());
    EXPECT_EQ(DecodeDirectory(rig.Program, int64_t(directory.Blocks()) * 2048), 4100);
    EXPECT_EQ(rig.Program.State.EntryCount, 4096);
    EXPECT_EQ(rig.Program.State.FileCount, 4096);
    EXPECT_EQ(rig.Program.State.FileBytes, 40960);
    EXPECT_EQ(rig.Program.Table[4096].EntryName, "F04096.TXT;1");
    EXPECT_EQ(rig.Files.OpenHandles(), 0);
}

TEST(DecodeDirectoryTest, LeavesRowsPastTheListingAsTheyWere) {
    CatalogueRig rig;
    rig.Program.Table[3].EntryName = "EARLIER.TXT;1";
    rig.Program.Table[3].EntryFlags = FlagTagged;
    rig.Files.SetContent(
        DumpFileName,
        DirectoryBuilder().Add(SelfRecord(20, 2048)).Add(ParentRecord(20, 2048)).Build());
    DecodeDirectory(rig.Program, 2048);
    EXPECT_EQ(rig.Program.State.EntryCount, 2);
    EXPECT_EQ(rig.Program.Table[3].EntryName, "EARLIER.TXT;1");
    EXPECT_EQ(rig.Program.Table[3].EntryFlags, FlagTagged);
}

// A directory length from the disc can be anything up to 4 GiB; the dump is
// read a block at a time and the walk ends at the dump's end.
TEST(DecodeDirectoryTest, AHugeDirLengthOverAShortDumpReadsLittle) {
    CatalogueRig rig;
    rig.Files.SetContent(DumpFileName, DirectoryBuilder().Add(Record("ONLY;1", 1, 1)).Build());
    DecodeDirectory(rig.Program, int64_t(1) << 40);
    EXPECT_EQ(rig.Program.State.EntryCount, 1);
    // The walk reads a window of 33 blocks at most, whatever dirLength says.
    EXPECT_LE(rig.Files.LargestRead(), size_t(33 * 2048));
}

TEST(DecodeDirectoryTest, AMissingDumpIsCreatedEmptyAndDecodesNothing) {
    CatalogueRig rig;
    DecodeDirectory(rig.Program, 2048);
    EXPECT_EQ(rig.Program.State.EntryCount, 0);
    EXPECT_TRUE(rig.Files.Exists(DumpFileName));
}

TEST(DecodeDirectoryTest, AnUnreadableDumpIsAPlatformError) {
    CatalogueRig rig;
    rig.Files.FailOn(FakeFiles::Operation::Open, DumpFileName);
    try {
        DecodeDirectory(rig.Program, 2048);
        FAIL() << "no error";
    } catch (const PlatformError& error) {
        EXPECT_STREQ(error.what(), "cannot open orblis$.dat: Permission denied");
    }
}

TEST(VolumeDumpTest, VolumeLabelStopsAtNulAndNeverSplitsACharacter) {
    struct LabelCase {
        const char* Title;
        Bytes Field;
        Bytes Label;
    };
    const Bytes padded = Bytes("CDROM_VOLUME") + Bytes(20, ' ');
    const LabelCase cases[] = {
        {"no NUL: all 32 bytes, trailing spaces kept", padded, padded},
        {"only the first 32 bytes", padded + "MORE", padded},
        {"NUL at byte 6", Bytes("ABCDE\0GHIJ", 10) + Bytes(22, ' '), "ABCDE"},
        {"NUL first", Bytes(32, '\0'), ""},
        {"empty dump", "", ""},
        {"short dump without NUL", "SHORT", "SHORT"},
        {"double-byte characters count as one",
         "\x83\x7B\x83\x8A\x83\x85\x81\x5B\x83\x80" + Bytes(1, '\0') + "X",
         "\x83\x7B\x83\x8A\x83\x85\x81\x5B\x83\x80"},
        {"a character across byte 32 is left out", Bytes(31, 'A') + "\x83\x8A", Bytes(31, 'A')},
        {"a character ending at byte 32 is kept", Bytes(30, 'A') + "\x83\x8A",
         Bytes(30, 'A') + "\x83\x8A"},
        {"a lead byte before a NUL is left out", Bytes("AB\x83\0CD", 6), "AB"},
        {"a trail byte with a lead byte's value pairs", "\x83\x83\x41", "\x83\x83\x41"},
        {"a lone lead byte at the end of a short dump", "AB\x83", "AB"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.Title);
        EXPECT_EQ(VolumeLabelOf(c.Field), c.Label);
    }
}

// The volume descriptor dump starts at descriptor byte 40: the root record of
// descriptor byte 156 is at dump offset 116, block 18 at 4056.
TEST(VolumeDumpTest, RootLocationFromTheRootRecordOrBlock18) {
    struct RootCase {
        const char* Title;
        Bytes RootRecord;  // at dump offset 116
        Bytes Block18;     // at dump offset 4056
        uint32_t Extent;
        int32_t Blocks;
    };
    const Bytes pathTable = Bytes{1, 0} + Le32(30) + Le16(1);
    RecordOptions shortRecord;
    shortRecord.LengthByte = 33;
    const RootCase cases[] = {
        {"the root record", SelfRecord(25, 4096), pathTable, 25, 2},
        {"a data length rounded up", SelfRecord(25, 2049), pathTable, 25, 2},
        {"a data length of 0", SelfRecord(25, 0), pathTable, 25, 0},
        {"the largest data length", SelfRecord(0xFFFFFFFF, 0xFFFFFFFF), pathTable, 0xFFFFFFFF,
         2097152},
        {"no root record: block 18", Bytes(34, '\0'), pathTable, 30, 1},
        {"a root record without the directory flag: block 18", Record(Bytes(1, '\0'), 25, 4096),
         pathTable, 30, 1},
        {"a root record shorter than 34 bytes: block 18",
         Record(Bytes(1, '\0'), 25, 4096, IsoDirectory, DefaultStamp, shortRecord), pathTable, 30,
         1},
        {"block 18 with a negative parent number", Bytes(34, '\0'),
         Bytes{1, 0} + Le32(0x80000001) + Le16(0xFFFF), 0x80000001, -1},
        {"block 18 holding another descriptor", Bytes(34, '\0'),
         "\xFF"
         "CD001\x01",
         0x31303044, 1},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.Title);
        Bytes dump(4096, '\0');
        dump.replace(116, c.RootRecord.size(), c.RootRecord);
        dump.replace(4056, c.Block18.size(), c.Block18);
        RootLocation root = RootLocationOf(reinterpret_cast<const unsigned char*>(dump.data()));
        EXPECT_EQ(root.Extent, c.Extent);
        EXPECT_EQ(root.Blocks, c.Blocks);
    }
}

}  // namespace
}  // namespace orblis::testing
