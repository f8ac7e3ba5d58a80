#include <gtest/gtest.h>

#include "platform/CellGlyphs.h"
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
    ::testing::Values(Case{"ASCII", "kelvar: A.TXT: cannot read", "kelvar: A.TXT: cannot read"},
                      Case{"kanji and kana",
                           "\xE8\xAA\xAD\xE3\x82\x81\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93",
                           "\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1"},
                      Case{"half-width katakana", "\xEF\xBD\xB1", "\xB1"},
                      Case{"yen sign", "\xC2\xA5", "\x5C"},
                      // Characters CP932 lacks, by their width: the emoji is two columns, é one.
                      Case{"wide character CP932 lacks", "a\xF0\x9F\x98\x80z", "a\x81\xACz"},
                      Case{"narrow character CP932 lacks", "caf\xC3\xA9", "caf\xFF"},
                      Case{"combining mark CP932 lacks", "e\xCC\x81", "e\xFF"},
                      // Malformed UTF-8: one narrow placeholder per broken character.
                      Case{"stray byte", "a\xFFz", "a\xFFz"},
                      Case{"cut-off sequence at the end", "a\xE8\xAA", "a\xFF"},
                      Case{"cut-off sequence before ASCII",
                           "\xE8\xAA"
                           "b",
                           "\xFF"
                           "b"},
                      Case{"overlong slash", "\xC0\xAF", "\xFF"},
                      Case{"encoded surrogate", "\xED\xA0\x80", "\xFF"},
                      Case{"past U+10FFFF", "\xF4\x90\x80\x80", "\xFF"}, Case{"empty", "", ""}),
    orblis::testing::PrintedName());

// The bytes put for a missing character show as the screen's placeholders,
// one and two columns wide, as a disc's bytes of no character do.
TEST(Utf8ToShiftJis, MissingCharactersShowAsTheScreensPlaceholders) {
    ASSERT_EQ(NarrowMissingCharacter.size(), 1u);
    EXPECT_EQ(SingleGlyph(static_cast<unsigned char>(NarrowMissingCharacter[0])),
              (Glyph{NarrowPlaceholder, false}));
    ASSERT_EQ(WideMissingCharacter.size(), 2u);
    EXPECT_EQ(DoubleGlyph(static_cast<unsigned char>(WideMissingCharacter[0]),
                          static_cast<unsigned char>(WideMissingCharacter[1])),
              (Glyph{WidePlaceholder, false}));
    EXPECT_EQ(TerminalWidth(NarrowPlaceholder), 1);
    EXPECT_EQ(TerminalWidth(WidePlaceholder), 2);
}

TEST(EncodeShiftJis, GivesEmptyForCharactersCp932Lacks) {
    EXPECT_EQ(EncodeShiftJis(0x1F600), "");
    EXPECT_EQ(EncodeShiftJis(0x6F22), "\x8A\xBF");
}

}  // namespace
}  // namespace orblis::platform
