// The Rock Ridge entries the listing reads from a record's system use area,
// each within its own length and that of the area.

#include <gtest/gtest.h>

#include "catalogue/SystemUse.h"
#include "tests/fixtures/RockRidge.h"

namespace orblis::testing {
namespace {

using namespace std::string_literals;

TEST(RockRidgeEntriesTest, EachEntryIsReadWithinItsLength) {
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
        RockRidgeEntries entries;
        ReadRockRidge(c.area, entries);
        EXPECT_EQ(entries.Name, c.name) << c.why;
        EXPECT_EQ(entries.Relocated, c.relocated) << c.why;
        EXPECT_EQ(entries.ChildLink, c.child) << c.why;
        EXPECT_EQ(entries.ParentLink, c.parent) << c.why;
        EXPECT_EQ(entries.RealSize, c.realSize) << c.why;
        EXPECT_EQ(entries.Next ? std::optional(entries.Next->Block) : std::nullopt, c.next)
            << c.why;
        EXPECT_EQ(entries.Ended, c.ended) << c.why;
    }
}

TEST(RockRidgeEntriesTest, ANameLongerThanAnyFileSystemTakesIsCut) {
    RockRidgeEntries entries;
    for (int i = 0; i < 6; ++i) ReadRockRidge(NmEntry(Bytes(250, 'n'), NameContinues), entries);
    EXPECT_EQ(entries.Name, Bytes(MaxRockRidgeName, 'n'));
    EXPECT_TRUE(entries.NameOpen);
}

}  // namespace
}  // namespace orblis::testing
