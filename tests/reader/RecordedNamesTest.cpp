// What the reader takes from a directory record for a copy: the recording
// time, the Rock Ridge entries of its system use area, and the forms in which
// orblis shows a name, by which a job line names the record.

#include <gtest/gtest.h>

#include <string>

#include "reader/RecordedName.h"
#include "reader/RecordingTime.h"
#include "reader/SystemUse.h"
#include "tests/fixtures/RockRidge.h"

namespace kelvar {
namespace {

using orblis::testing::CeEntry;
using orblis::testing::Entry;
using orblis::testing::NmEntry;
using orblis::testing::SpEntry;
using orblis::testing::StEntry;
using orblis::testing::ZfEntry;
using namespace std::string_literals;

TEST(RecordingTimeTest, IsTheStampWithItsOffsetFromGmtApplied) {
    const struct {
        uint8_t stamp[7];
        std::optional<time_t> seconds;
        const char* why;
    } cases[] = {
        {{70, 1, 1, 0, 0, 0, 0}, 0, "the epoch"},
        {{95, 3, 12, 10, 20, 30, 0}, 795003630, "UTC"},
        {{95, 3, 12, 19, 20, 30, 36}, 795003630, "Tokyo, 9 hours east"},
        {{95, 3, 12, 5, 20, 30, uint8_t(-20)}, 795003630, "New York, 5 hours west"},
        {{95, 3, 12, 23, 20, 30, 52}, 795003630, "+13:00, Tonga"},
        {{95, 3, 13, 0, 5, 30, 55}, 795003630, "+13:45, Chatham"},
        {{95, 3, 13, 0, 20, 30, 56}, 795003630, "+14:00, Kiribati, the easternmost zone"},
        {{95, 3, 11, 22, 20, 30, uint8_t(-48)}, 795003630, "-12:00, the westernmost zone"},
        {{95, 3, 12, 10, 20, 30, 57}, 795003630, "an offset past +56 is taken as none"},
        {{95, 3, 12, 10, 20, 30, uint8_t(-49)}, 795003630, "an offset below -48 too"},
        {{95, 3, 12, 10, 20, 30, 127}, 795003630, "the largest byte too"},
        {{95, 3, 12, 10, 20, 30, uint8_t(-128)}, 795003630, "and the smallest"},
        {{100, 2, 29, 0, 0, 0, 0}, 951782400, "2000 is a leap year"},
        {{0, 1, 1, 0, 0, 0, 0}, -2208988800, "1900"},
        {{255, 12, 31, 23, 59, 59, 0}, 5869583999, "2155, the last year a record holds"},
        {{0, 0, 0, 0, 0, 0, 0}, std::nullopt, "an unset stamp"},
        {{95, 13, 1, 0, 0, 0, 0}, std::nullopt, "month 13"},
        {{95, 4, 31, 0, 0, 0, 0}, std::nullopt, "31 April"},
        {{0, 2, 29, 0, 0, 0, 0}, std::nullopt, "1900 is no leap year"},
        {{95, 1, 0, 0, 0, 0, 0}, std::nullopt, "day 0"},
        {{95, 1, 1, 24, 0, 0, 0}, std::nullopt, "hour 24"},
        {{95, 1, 1, 0, 60, 0, 0}, std::nullopt, "minute 60"},
        {{95, 1, 1, 0, 0, 60, 0}, std::nullopt, "second 60"},
    };
    for (const auto& c : cases) {
        const auto time = RecordingTime(c.stamp);
        ASSERT_EQ(time.has_value(), c.seconds.has_value()) << c.why;
        if (time) {
            EXPECT_EQ(time->tv_sec, *c.seconds) << c.why;
            EXPECT_EQ(time->tv_nsec, 0) << c.why;
        }
    }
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

TEST(RecordedNameTest, ANameIsShownInShiftJisWithPlaceholdersForWhatCp932Lacks) {
    const struct {
        std::u32string name;
        std::string shown;
        bool matches;
        const char* why;
    } cases[] = {
        {U"readme.txt", "readme.txt", true, "ASCII"},
        {U"日本語.txt", "\x93\xFA\x96\x7B\x8C\xEA.txt", true, "kanji"},
        {U"ｶﾅ", "\xB6\xC5", true, "half-width katakana, one byte each"},
        {U"¥", "\x5C", true, "the yen sign as 0x5C"},
        {U"café", "caf\xFF", true, "é lacks a CP932 form: the narrow placeholder"},
        {U"a😀", "a\x81\xAC", true, "the wide placeholder"},
        {U"a\nb\r", "a_b_", true, "CR and LF as the job line writes them"},
        {U"café", "cafe", false, "a placeholder must stand there"},
        {U"readme.txt", "README.TXT", false, "letter case counts"},
        {U"abc", "abcd", false, "more bytes"},
        {U"abcd", "abc", false, "fewer bytes"},
        {U"", "", true, "nothing"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShownAs(c.name, c.shown), c.matches) << c.why;
}

TEST(RecordedNameTest, JolietAndUtf8NamesDecodeToCharacters) {
    EXPECT_EQ(Utf16Characters("\x00\x61\x65\xE5"s), U"a日");
    EXPECT_EQ(Utf16Characters("\xD8\x3D\xDE\x00"s), U"\U0001F600") << "a surrogate pair";
    EXPECT_EQ(Utf16Characters("\xD8\x3D\x00\x61"s), U"\uFFFDa") << "a lone high surrogate";
    EXPECT_EQ(Utf16Characters("\xDE\x00"s), U"\uFFFD") << "a lone low surrogate";
    EXPECT_EQ(Utf16Characters("\x00\x61\x62"s), U"a\uFFFD") << "an odd byte";

    EXPECT_EQ(Utf8Characters("caf\xC3\xA9"), U"café");
    EXPECT_EQ(Utf8Characters("\xC3"), std::nullopt) << "cut short";
    EXPECT_EQ(Utf8Characters("\xC0\xAF"), std::nullopt) << "overlong";
    EXPECT_EQ(Utf8Characters("\xED\xA0\x80"), std::nullopt) << "a surrogate";
    EXPECT_EQ(Utf8Characters("\x93\xFA\x96\x7B"), std::nullopt) << "Shift-JIS";
    EXPECT_EQ(Utf8Of(U"café😀"), "caf\xC3\xA9\xF0\x9F\x98\x80");

    EXPECT_EQ(WithoutVersion(U"README.TXT;1"), U"README.TXT");
    EXPECT_EQ(WithoutVersion(U"A;12"), U"A");
    EXPECT_EQ(WithoutVersion(U"A;"), U"A;");
    EXPECT_EQ(WithoutVersion(U"A;1x"), U"A;1x");
}

TEST(RecordedNameTest, ALongNameIsUsedOnlyWhereItNamesAFileOfTheDirectory) {
    const struct {
        std::string name;
        bool usable;
    } cases[] = {
        {"readme.txt", true}, {"日本語", true}, {"a b;1", true},    {"", false},
        {".", false},         {"..", false},    {".bashrc", false}, {"a/b", false},
        {"/etc", false},      {"a\0b"s, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsUsableName(c.name), c.usable) << c.name;
}

}  // namespace
}  // namespace kelvar
