// What the reader takes from a directory record for a copy: the recording
// time, the Rock Ridge entries of its system use area, and the forms in which
// orblis shows a name, by which a job line names the record.

#include <gtest/gtest.h>

#include <string>

#include "reader/disc/RecordedName.h"
#include "reader/disc/RecordingTime.h"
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
