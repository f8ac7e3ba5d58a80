// The system use entries both programs read from a directory record: the
// Rock Ridge names, relocations, zisofs entries and continuations, each
// within its own length and that of the area, and the root's SP entry.

#include <gtest/gtest.h>

#include <string>

#include "format/SystemUse.h"
#include "tests/fixtures/RockRidge.h"

namespace format {
namespace {

using orblis::testing::CeEntry;
using orblis::testing::ClEntry;
using orblis::testing::Entry;
using orblis::testing::NameContinues;
using orblis::testing::NameCurrent;
using orblis::testing::NmEntry;
using orblis::testing::PlEntry;
using orblis::testing::PxEntry;
using orblis::testing::ReEntry;
using orblis::testing::SlEntry;
using orblis::testing::SpEntry;
using orblis::testing::StEntry;
using orblis::testing::ZfEntry;
using Bytes = std::string;
using namespace std::string_literals;

TEST(SystemUseTest, RockRidgeEntriesAreReadWithinTheirLengths) {
    const struct {
        Bytes area;
        Bytes name;
        bool relocated;
        std::optional<uint32_t> child, parent, realSize, next;
        bool ended;
        const char* why;
    } cases[] = {
        {Entry("PX", Bytes(32, 'x')) + NmEntry("a", NameContinues) + NmEntry("b"),
         "ab",
         false,
         {},
         {},
         {},
         {},
         false,
         "NM pieces after other entries"},
        {NmEntry("a") + NmEntry("b"), "a", false, {}, {}, {}, {}, false, "one name only"},
        {NmEntry("", NameCurrent) + NmEntry("x"),
         "x",
         false,
         {},
         {},
         {},
         {},
         false,
         "CURRENT names nothing"},
        {NmEntry("d") + ReEntry(), "d", true, {}, {}, {}, {}, false, "RE"},
        {ClEntry(23) + PlEntry(21), "", false, 23u, 21u, {}, {}, false, "CL and PL"},
        {Entry("CL", "\x17\x00\x00"s) + Entry("PL", ""),
         "",
         false,
         {},
         {},
         {},
         {},
         false,
         "CL and PL too short for their block"},
        {ZfEntry(240000) + CeEntry(25, 0, 10), "", false, {}, {}, 240000u, 25u, false, "ZF and CE"},
        {Entry("CE", Bytes(20, '\0')), "", false, {}, {}, {}, {}, false, "a CE too short"},
        {NmEntry("a") + StEntry() + ReEntry(), "a", false, {}, {}, {}, {}, true, "ST ends them"},
        {"RE\x00\x01"s + NmEntry("x"), "", false, {}, {}, {}, {}, false, "a length of 0"},
        {NmEntry("a") + "RE\x09\x01"s, "a", false, {}, {}, {}, {}, false, "an entry past the area"},
    };
    for (const auto& c : cases) {
        SystemUseEntries entries;
        ReadSystemUse(c.area, entries);
        EXPECT_EQ(entries.Name, c.name) << c.why;
        EXPECT_EQ(entries.Relocated, c.relocated) << c.why;
        EXPECT_EQ(entries.ChildLink, c.child) << c.why;
        EXPECT_EQ(entries.ParentLink, c.parent) << c.why;
        EXPECT_EQ(entries.Zisofs ? std::optional(entries.Zisofs->RealSize) : std::nullopt,
                  c.realSize)
            << c.why;
        EXPECT_EQ(entries.Next ? std::optional(entries.Next->Block) : std::nullopt, c.next)
            << c.why;
        EXPECT_EQ(entries.Ended, c.ended) << c.why;
    }
}

TEST(SystemUseTest, ANameLongerThanAnyFileSystemTakesIsCut) {
    SystemUseEntries entries;
    for (int i = 0; i < 6; ++i) ReadSystemUse(NmEntry(Bytes(250, 'n'), NameContinues), entries);
    EXPECT_EQ(entries.Name, Bytes(MaxRecordedName, 'n'));
    EXPECT_TRUE(entries.NameOpen);
}

TEST(SystemUseTest, ReadsNamesZisofsAndContinuationsWithinTheirLengths) {
    const struct {
        std::string area;
        std::string name;
        bool hasName, nameOpen, ended;
        std::optional<uint32_t> realSize, next;
        const char* why;
    } cases[] = {
        {NmEntry("readme.txt"), "readme.txt", true, false, false, {}, {}, "one NM"},
        {NmEntry("a", 1) + NmEntry("b", 1) + NmEntry("c"),
         "abc",
         true,
         false,
         false,
         {},
         {},
         "pieces joined by CONTINUE"},
        {NmEntry("first") + NmEntry("second"),
         "first",
         true,
         false,
         false,
         {},
         {},
         "an NM after a complete name is none of it"},
        {NmEntry("long", 1), "long", true, true, false, {}, {}, "continued elsewhere"},
        {NmEntry("", 2), "", false, false, false, {}, {}, "CURRENT names no file"},
        {Entry("PX", std::string(32, 'x')) + NmEntry("x"),
         "x",
         true,
         false,
         false,
         {},
         {},
         "other entries passed over"},
        {NmEntry("a") + ZfEntry(240000), "a", true, false, false, 240000u, {}, "ZF"},
        {Entry("ZF", "pz\x04\x0F"s), "", false, false, false, {}, {}, "a ZF too short"},
        {Entry("ZF", "PZ\x04\x0F"s + std::string(8, '\0')),
         "",
         false,
         false,
         false,
         {},
         {},
         "another algorithm"},
        {NmEntry("a") + CeEntry(29, 0, 75), "a", true, false, false, {}, 29u, "CE"},
        {StEntry() + NmEntry("after"), "", false, false, true, {}, {}, "ST ends the entries"},
        {"NM\x03\x01" + NmEntry("x"), "", false, false, false, {}, {}, "a length below 4"},
        {"NM\x40\x01\x00zz"s, "", false, false, false, {}, {}, "a length past the area"},
        {"N", "", false, false, false, {}, {}, "a piece of an entry"},
        {NmEntry(std::string(250, 'a'), 1) + NmEntry(std::string(250, 'b'), 1) +
             NmEntry(std::string(250, 'c'), 1) + NmEntry(std::string(250, 'd'), 1) +
             NmEntry(std::string(250, 'e')),
         std::string(250, 'a') + std::string(250, 'b') + std::string(250, 'c') +
             std::string(250, 'd') + std::string(24, 'e'),
         true,
         false,
         false,
         {},
         {},
         "a chain past 1024 bytes is cut"},
    };
    for (const auto& c : cases) {
        SystemUseEntries entries;
        ReadSystemUse(c.area, entries);
        EXPECT_EQ(entries.Name, c.name) << c.why;
        EXPECT_EQ(entries.HasName, c.hasName) << c.why;
        EXPECT_EQ(entries.NameOpen, c.nameOpen) << c.why;
        EXPECT_EQ(entries.Ended, c.ended) << c.why;
        EXPECT_EQ(entries.Zisofs ? std::optional(entries.Zisofs->RealSize) : std::nullopt,
                  c.realSize)
            << c.why;
        EXPECT_EQ(entries.Next ? std::optional(entries.Next->Block) : std::nullopt, c.next)
            << c.why;
    }
}

TEST(SystemUseTest, TheRootsSpEntryGivesTheSkipAndTheAreaFollowsTheIdentifier) {
    EXPECT_EQ(SystemUseSkip(SpEntry(0) + NmEntry("x")), 0);
    EXPECT_EQ(SystemUseSkip(SpEntry(3)), 3);
    EXPECT_EQ(SystemUseSkip("SP\x07\x01\xBE\xEE\x00"s), std::nullopt) << "wrong check bytes";
    EXPECT_EQ(SystemUseSkip("SP\x07\x01\xBE\xEF"s), std::nullopt) << "cut short";
    EXPECT_EQ(SystemUseSkip(NmEntry("x")), std::nullopt);

    // Identifier "AB" (even: a pad byte), then the area.
    const std::string record = std::string(32, '\0') + "\x02" + "AB" + '\0' + "SUA!";
    EXPECT_EQ(SystemUseArea(record, 0), "SUA!");
    EXPECT_EQ(SystemUseArea(record, 3), "!");
    EXPECT_EQ(SystemUseArea(record, 4), "");
    EXPECT_EQ(SystemUseArea(record.substr(0, 20), 0), "") << "a record cut short";
}

TEST(SystemUseTest, PxGivesTheKindOfFileAndSlTheLinksTarget) {
    const struct {
        std::string area;
        FileKind kind;
        std::string target;
        const char* why;
    } cases[] = {
        {NmEntry("f"), FileKind::Regular, "", "no PX: a file"},
        {PxEntry(0100644), FileKind::Regular, "", "a file"},
        {PxEntry(0644), FileKind::Regular, "", "no type bits: a file"},
        {PxEntry(040755), FileKind::Directory, "", "a directory"},
        {PxEntry(020644), FileKind::CharacterDevice, "", "a character device"},
        {PxEntry(060644), FileKind::BlockDevice, "", "a block device"},
        {PxEntry(010644), FileKind::Fifo, "", "a FIFO"},
        {PxEntry(0140755), FileKind::Socket, "", "a socket"},
        {PxEntry(0170000), FileKind::Other, "", "no type there is"},
        {PxEntry(0120777) + SlEntry({{0, "target.txt"}}), FileKind::SymbolicLink, "target.txt",
         "a link beside"},
        {PxEntry(0120777) + SlEntry({{8, ""}, {0, "usr"}, {0, "bin"}}), FileKind::SymbolicLink,
         "/usr/bin", "an absolute link"},
        {SlEntry({{4, ""}, {2, ""}, {0, "x"}}), FileKind::Regular, ".././x", "parent and current"},
        {SlEntry({{1, "lo"}, {0, "ng"}, {0, "b"}}), FileKind::Regular, "long/b",
         "a component continued"},
        {SlEntry({{0, "a"}}, 1) + SlEntry({{0, "b"}}) + SlEntry({{0, "c"}}), FileKind::Regular,
         "a/b", "an SL chain, and none after it is complete"},
        {"SL\x08\x01\x00\x00\x09x"s, FileKind::Regular, "", "a component past its entry"},
        {"PX\x08\x01\xA4\x81\x00\x00"s, FileKind::Regular, "", "a PX too short"},
    };
    for (const auto& c : cases) {
        SystemUseEntries entries;
        ReadSystemUse(c.area, entries);
        EXPECT_EQ(KindOf(entries), c.kind) << c.why;
        EXPECT_EQ(entries.LinkTarget, c.target) << c.why;
    }
    SystemUseEntries endless;
    for (int i = 0; i < 40; ++i) ReadSystemUse(SlEntry({{0, Bytes(200, 'd')}}, 1), endless);
    EXPECT_EQ(endless.LinkTarget.size(), MaxLinkTarget) << "a target is cut at PATH_MAX";
}

}  // namespace
}  // namespace format
