// How the reader finds the directory record of a copy: by the first block of
// the file and the name the line gives, through the Rock Ridge names, CE
// areas and the Joliet tree, over images made record by record; and how far
// it reads the disc to find it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/disc/RecordIndex.h"
#include "tests/fixtures/IsoBuilder.h"
#include "tests/fixtures/RockRidge.h"
#include "tests/reader/MemoryDisc.h"

namespace kelvar {
namespace {

using namespace orblis::testing;
using kelvar::testing::MemoryDisc;
using namespace std::string_literals;

JobLine Line(int64_t start, int64_t count, const std::string& target) {
    return JobLine{1, start, count, target};
}

constexpr Stamp Recorded{95, 3, 12, 19, 20, 30};  // 1995-03-12 10:20:30 UTC at +9 hours
constexpr time_t RecordedTime = 795003630;

RecordOptions WithEntries(const std::string& entries, int8_t gmtOffset = 36) {
    RecordOptions options;
    options.SystemUse = entries;
    options.GmtOffset = gmtOffset;
    return options;
}
const RecordOptions AtTokyo = WithEntries("");

// The root (block 20) with Rock Ridge and a subdirectory SUB (21); a CE area
// in block 25; a Joliet tree (22) of the same files; file data from block 30.
std::string RockRidgeDisc() {
    ImageBuilder image;
    image.Root(20, 2048);
    const Bytes ce = NmEntry("_name.txt");
    image.Block(25, std::string(100, 'x') + ce);
    image.Directory(
        20, DirectoryBuilder()
                .Add(Record(Bytes(1, '\0'), 20, 2048, IsoDirectory, DefaultStamp,
                            WithEntries(SpEntry(0))))
                .Add(ParentRecord(20, 2048))
                .Add(Record("README.TXT;1", 30, 5, 0, Recorded, WithEntries(NmEntry("readme.txt"))))
                .Add(Record("LONG.TXT;1", 31, 7, 0, Recorded,
                            WithEntries(NmEntry("long", NameContinues) +
                                        CeEntry(25, 100, uint32_t(ce.size())))))
                .Add(Record("E1.;1", 40, 0, 0, Recorded, WithEntries(NmEntry("empty one"))))
                .Add(Record("E2.;1", 40, 0, 0, Stamp{96, 1, 1, 9, 0, 0},
                            WithEntries(NmEntry("empty two"))))
                .Add(Record("E3.;1", 0xFFFFFFF0, 0, 0, Recorded, WithEntries(NmEntry("e3"))))
                .Add(Record("Z.TXT;1", 33, 50, 0, Recorded,
                            WithEntries(NmEntry("z.txt") + ZfEntry(240000))))
                .Add(Record("same.txt", 36, 50, 0, Recorded,
                            WithEntries(NmEntry("same.txt") + ZfEntry(1000))))
                .Add(Record("NIHONGO.TXT;1", 34, 3, 0, Recorded, AtTokyo))
                .Add(Record("caf\xC3\xA9.txt", 35, 3, 0, Recorded, AtTokyo))
                .Add(DirectoryRecord("SUB", 21, 2048)));
    image.Directory(21, DirectoryBuilder()
                            .Add(SelfRecord(21, 2048))
                            .Add(ParentRecord(20, 2048))
                            .Add(Record("DEEP.TXT;1", 32, 4, 0, Stamp{95, 3, 12, 5, 20, 30},
                                        WithEntries(NmEntry("deep.txt"), -20))));
    image.Block(17, JolietDescriptor(22, 2048)).Block18(TerminatorDescriptor());
    image.Directory(22, DirectoryBuilder()
                            .Add(SelfRecord(22, 2048))
                            .Add(ParentRecord(22, 2048))
                            .Add(Record(Ucs2(U"readme.txt"), 30, 5, 0, Recorded, AtTokyo))
                            .Add(Record(Ucs2(U"日本語.txt;1"), 34, 3, 0, Recorded, AtTokyo)));
    image.Block(40, "");
    return image.Build();
}

std::optional<time_t> SecondsOf(const RecordedFile& file) {
    return file.Modified ? std::optional(file.Modified->tv_sec) : std::nullopt;
}

TEST(RecordIndexTest, FindsEachFileByItsFirstBlockAndTheNameOrblisShows) {
    MemoryDisc disc(RockRidgeDisc());
    const struct {
        JobLine line;
        std::optional<std::string> name;
        std::optional<time_t> time;
        bool compressed;
        const char* why;
    } cases[] = {
        {Line(30 * 2048, 5, "readme.txt"), "readme.txt", RecordedTime, false, "its NM name"},
        {Line(30 * 2048, 5, "README.TXT;1"),
         {},
         RecordedTime,
         false,
         "its identifier: the copy's name is made of it as ever"},
        {Line(31 * 2048, 7, "long_name.txt"), "long_name.txt", RecordedTime, false,
         "a name continued in a CE area"},
        {Line(40 * 2048, 0, "empty two"), "empty two", 820454400, false,
         "two files of one extent: the one the line names"},
        {Line(40 * 2048, 0, "empty one"), "empty one", RecordedTime, false, "and the other"},
        {Line(-16 * 2048, 0, "e3"), "e3", RecordedTime, false,
         "extent -16 of a list written with 32-bit offsets"},
        {Line(int64_t{0xFFFFFFF0} * 2048, 0, "e3"), "e3", RecordedTime, false,
         "the same in 64 bits"},
        {Line(32 * 2048, 4, "deep.txt"), "deep.txt", RecordedTime, false,
         "in a subdirectory, recorded 5 hours west of GMT"},
        {Line(33 * 2048, 240000, "z.txt"), "z.txt", RecordedTime, true,
         "a zisofs file asked for at its real size"},
        {Line(33 * 2048, 50, "z.txt"), "z.txt", RecordedTime, false,
         "the same at its stored size: as it is stored"},
        {Line(33 * 2048, 240000, "Z.TXT;1"),
         {},
         RecordedTime,
         false,
         "by its identifier: as it is stored"},
        {Line(36 * 2048, 1000, "same.txt"), "same.txt", RecordedTime, true,
         "a zisofs file whose identifier is its name, at its real size"},
        {Line(36 * 2048, 50, "same.txt"), {}, RecordedTime, false, "and at its stored size"},
        {Line(34 * 2048, 3, "\x93\xFA\x96\x7B\x8C\xEA.txt"), "日本語.txt", RecordedTime, false,
         "a Joliet name, without its version"},
        {Line(35 * 2048, 3, "caf\xFF.txt"), "café.txt", RecordedTime, false,
         "an identifier in UTF-8"},
        {Line(30 * 2048, 5, "other.txt"), {}, {}, false, "a name of no record there"},
        {Line(30 * 2048 + 1, 5, "readme.txt"), {}, {}, false, "not the start of a block"},
        {Line(37 * 2048, 5, "readme.txt"), {}, {}, false, "no record at that block"},
    };
    std::vector<JobLine> lines;
    for (const auto& c : cases) lines.push_back(c.line);
    RecordIndex index(disc, lines);
    for (const auto& c : cases) {
        const RecordedFile found = index.Find(std::span(&c.line, 1));
        EXPECT_EQ(found.Name, c.name) << c.why;
        EXPECT_EQ(SecondsOf(found), c.time) << c.why;
        EXPECT_EQ(found.Compressed.has_value(), c.compressed) << c.why;
        if (found.Compressed) {
            EXPECT_EQ(found.Compressed->Start, uint64_t(c.line.Start)) << c.why;
            EXPECT_EQ(found.Compressed->StoredSize, 50u) << c.why;
            EXPECT_EQ(found.Compressed->Entry.RealSize, uint64_t(c.line.Count)) << c.why;
        }
    }
}

TEST(RecordIndexTest, ReadsOnlyAsFarAsTheCopiesNeed) {
    MemoryDisc disc(RockRidgeDisc());
    const std::vector<JobLine> lines = {Line(30 * 2048, 5, "readme.txt"),
                                        Line(32 * 2048, 4, "deep.txt")};
    {
        RecordIndex index(disc, lines);
        EXPECT_EQ(disc.bytesRead, 0u) << "nothing before a copy asks";
        EXPECT_EQ(index.Find(std::span(&lines[0], 1)).Name, "readme.txt");
        EXPECT_EQ(index.DirectoriesRead(), 1u) << "the root alone";
        EXPECT_EQ(index.Find(std::span(&lines[1], 1)).Name, "deep.txt");
        EXPECT_EQ(index.DirectoriesRead(), 2u);
    }
    {
        // A name found nowhere has every directory of both trees read, once.
        const JobLine missing = Line(30 * 2048, 5, "missing");
        RecordIndex index(disc, std::span(&missing, 1));
        EXPECT_FALSE(index.Find(std::span(&missing, 1)).Modified);
        EXPECT_EQ(index.DirectoriesRead(), 3u);
        EXPECT_FALSE(index.Find(std::span(&missing, 1)).Modified);
        EXPECT_EQ(index.DirectoriesRead(), 3u);
    }
}

TEST(RecordIndexTest, ADiscWithoutRockRidgeNamesItsFilesFromTheJolietTree) {
    ImageBuilder image;
    image.Root(20, 2048).Block(17, JolietDescriptor(22, 2048)).Block18(TerminatorDescriptor());
    image.Directory(20, DirectoryBuilder()
                            .Add(SelfRecord(20, 2048))
                            .Add(ParentRecord(20, 2048))
                            .Add(Record("MIXEDCAS.TXT;1", 30, 5, 0, Recorded, AtTokyo)));
    image.Directory(22, DirectoryBuilder()
                            .Add(SelfRecord(22, 2048))
                            .Add(ParentRecord(22, 2048))
                            .Add(Record(Ucs2(U"MixedCase.txt"), 30, 5, 0, Recorded, AtTokyo)));
    image.Block(30, "hello");
    MemoryDisc disc(image.Build());
    const std::vector<JobLine> lines = {Line(30 * 2048, 5, "MixedCase.txt"),
                                        Line(30 * 2048, 5, "MIXEDCAS.TXT;1")};
    RecordIndex index(disc, lines);
    EXPECT_EQ(index.Find(std::span(&lines[0], 1)).Name, "MixedCase.txt");
    const RecordedFile plain = index.Find(std::span(&lines[1], 1));
    EXPECT_EQ(plain.Name, std::nullopt);
    EXPECT_EQ(SecondsOf(plain), RecordedTime);
}

TEST(RecordIndexTest, LoopsAbsurdSizesAndEndlessChainsEndTheSearch) {
    // A root that lists itself, its parent and a directory that lists the
    // root again; a directory record of 4 GiB; a record whose CE area names
    // itself for ever; a name cut off where the directory ends.
    ImageBuilder image;
    image.Root(20, 2048);
    const Bytes selfContinuing = NmEntry("loop", NameContinues) + CeEntry(26, 0, 40);
    image.Block(26, (NmEntry("x", NameContinues) + CeEntry(26, 0, 40)).substr(0, 40));
    image.Directory(
        20, DirectoryBuilder()
                .Add(Record(Bytes(1, '\0'), 20, 2048, IsoDirectory, DefaultStamp,
                            WithEntries(SpEntry(0))))
                .Add(ParentRecord(20, 2048))
                .Add(DirectoryRecord("AGAIN", 20, 2048))
                .Add(DirectoryRecord("BACK", 21, 2048))
                .Add(DirectoryRecord("HUGE", 38, 0xFFFFFFFF))
                .Add(Record("LOOP.;1", 30, 1, 0, Recorded, WithEntries(selfContinuing)))
                .Add(Record("CE_OUT.;1", 31, 1, 0, Recorded,
                            WithEntries(NmEntry("out", NameContinues) + CeEntry(26, 2040, 40)))));
    image.Directory(
        21, DirectoryBuilder().Add(SelfRecord(21, 2048)).Add(DirectoryRecord("ROOT", 20, 2048)));
    image.Block(38, Record("IN_HUGE.;1", 32, 1, 0, Recorded)).Block(39, "end");
    MemoryDisc disc(image.Build());

    const std::vector<JobLine> lines = {Line(30 * 2048, 1, "loopxxxxxxxx"),
                                        Line(31 * 2048, 1, "out"), Line(32 * 2048, 1, "nothing"),
                                        Line(32 * 2048, 1, "IN_HUGE.;1")};
    RecordIndex index(disc, lines);
    EXPECT_EQ(index.Find(std::span(&lines[0], 1)).Name, "loopxxxxxxxx")
        << "the CE areas followed eight times, then no more";
    EXPECT_EQ(index.Find(std::span(&lines[1], 1)).Name, "out")
        << "a CE area that would run out of its block is not read";
    EXPECT_FALSE(index.Find(std::span(&lines[2], 1)).Modified);
    EXPECT_EQ(index.DirectoriesRead(), 3u) << "the root, BACK and HUGE, each once";
    EXPECT_TRUE(index.Find(std::span(&lines[3], 1)).Modified)
        << "HUGE is read as far as the disc goes";
    EXPECT_LT(disc.bytesRead, uint64_t{64} << 10);

    // The limits stop the reading where they are reached.
    MemoryDisc again(image.Build());
    RecordIndex limited(again, lines, RecordIndex::Limits{4096, 1 << 20, 1});
    EXPECT_FALSE(limited.Find(std::span(&lines[3], 1)).Modified);
    EXPECT_EQ(limited.DirectoriesRead(), 1u);
}

TEST(RecordIndexTest, AJobOfManyFilesWantsEachOfItsBlocksAndHoldsABoundedIndex) {
    // The blocks wanted are every line's but the dump's, in any order, held
    // as four bytes each; the records held are bounded by the index's limit.
    WantedExtents wanted;
    wanted.Add(Line(0, 1, "orblis$.dat"));
    EXPECT_FALSE(wanted.Wants(0)) << "the dump looks up no record";
    for (int64_t i = 200000; i >= 1; --i) wanted.Add(Line(i * 2048, 1, "A"));
    wanted.Add(Line(7 * 2048, 1, "A"));
    EXPECT_TRUE(wanted.Wants(7));
    EXPECT_TRUE(wanted.Wants(200000));
    EXPECT_FALSE(wanted.Wants(200001));
    EXPECT_EQ(wanted.Size(), 200000u) << "a block wanted twice is held once";

    ImageBuilder image;
    image.Root(20, 2048);
    image.Directory(20, DirectoryBuilder()
                            .Add(SelfRecord(20, 2048))
                            .Add(ParentRecord(20, 2048))
                            .Add(Record("A.;1", 30, 1, 0, Recorded))
                            .Add(Record("B.;1", 31, 1, 0, Recorded)));
    MemoryDisc disc(image.Build());
    RecordIndex::Limits limits;
    limits.Records = 1;
    const std::vector<JobLine> lines = {Line(30 * 2048, 1, "A.;1"), Line(31 * 2048, 1, "B.;1")};
    RecordIndex index(disc, lines, limits);
    EXPECT_TRUE(index.Find(std::span(&lines[0], 1)).Modified);
    EXPECT_FALSE(index.Find(std::span(&lines[1], 1)).Found) << "past the limit nothing is held";
}

}  // namespace
}  // namespace kelvar
