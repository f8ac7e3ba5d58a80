#include <gtest/gtest.h>

#include "platform/ShiftJisEncoding.h"
#include "tests/fixtures/TestNames.h"

namespace orblis::platform {
namespace {

struct Case {
    const char* Label;
    std::string Utf8;
    std::string ShiftJis;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.Label; }

class Utf8Text : public ::testing::TestWithParam<Case> {};

TEST_P(Utf8Text, BecomesShiftJis) {
    const Case& c = GetParam();
    EXPECT_EQ(Utf8ToShiftJis(c.Utf8), c.ShiftJis) << c.Label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Text,
    ::testing::Values(
        Case{"ASCII", "kelvar: A.TXT: cannot read", "kelvar: A.TXT: cannot read"},
        Case{"kanji and kana", "\xE8\xAA\xAD\xE3\x82\x81\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93",
             "\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1"},
        Case{"half-width katakana", "\xEF\xBD\xB1", "\xB1"}, Case{"yen sign", "\xC2\xA5", "\x5C"},
        Case{"character CP932 lacks", "a\xF0\x9F\x98\x80z", "a?z"},
        Case{"stray byte", "a\xFFz", "a?z"}, Case{"cut-off sequence at the end", "a\xE8\xAA", "a?"},
        Case{"cut-off sequence before ASCII",
             "\xE8\xAA"
             "b",
             "?b"},
        Case{"overlong slash", "\xC0\xAF", "?"}, Case{"encoded surrogate", "\xED\xA0\x80", "?"},
        Case{"past U+10FFFF", "\xF4\x90\x80\x80", "?"}, Case{"empty", "", ""}),
    orblis::testing::PrintedName());

TEST(EncodeShiftJis, GivesEmptyForCharactersCp932Lacks) {
    EXPECT_EQ(EncodeShiftJis(0x1F600), "");
    EXPECT_EQ(EncodeShiftJis(0x6F22), "\x8A\xBF");
}

}  // namespace
}  // namespace orblis::platform
