#include <gtest/gtest.h>

#include <string>

#include "platform/CellGlyphs.h"
#include "screen/Console.h"

namespace orblis::platform {
namespace {

struct SingleCase {
    unsigned char Byte;
    wchar_t Expected;
    const char* What;
};

TEST(CellGlyphsTest, SingleCellsShowTheirCharacterOrAPlaceholder) {
    const SingleCase cases[] = {
        {'A', L'A', "ASCII letter"},
        {' ', L' ', "blank"},
        {0x5C, L'\\', "0x5C is a backslash"},
        {0x7E, L'~', "tilde"},
        {0xA1, 0xFF61, "first half-width katakana"},
        {0xB1, 0xFF71, "katakana A"},
        {0xDF, 0xFF9F, "last half-width katakana"},
        {0x80, 0x2581, "lower eighth block"},
        {0x87, 0x2588, "full block"},
        {0x88, 0x258F, "left eighth block"},
        {0x8E, 0x2589, "left seven eighths block"},
        {0x8F, 0x253C, "cross"},
        {0x90, 0x2534, "tee up"},
        {0x91, 0x252C, "tee down"},
        {0x92, 0x2524, "tee left"},
        {0x93, 0x251C, "tee right"},
        {0x94, 0x2594, "upper eighth block"},
        {0x95, 0x2500, "horizontal line"},
        {0x96, 0x2502, "vertical line"},
        {0x97, 0x2595, "right eighth block"},
        {0x98, 0x250C, "corner top left"},
        {0x9B, 0x2518, "corner bottom right"},
        {0x9C, 0x256D, "round corner top left"},
        {0x9D, 0x256E, "round corner top right"},
        {0x9E, 0x2570, "round corner bottom left"},
        {0x9F, 0x256F, "round corner bottom right"},
        {0x00, NarrowPlaceholder, "NUL"},
        {0x07, NarrowPlaceholder, "BEL"},
        {0x0C, NarrowPlaceholder, "form feed"},
        {0x0D, NarrowPlaceholder, "carriage return"},
        {0x1B, NarrowPlaceholder, "ESC"},
        {0x7F, NarrowPlaceholder, "DEL"},
        {0xA0, NarrowPlaceholder, "0xA0 has no character"},
        {0xE0, NarrowPlaceholder, "lone lead byte 0xE0"},
        {0xFF, NarrowPlaceholder, "0xFF has no character"},
    };
    for (const auto& c : cases) {
        Glyph glyph = SingleGlyph(c.Byte);
        EXPECT_EQ(static_cast<unsigned>(glyph.Character), static_cast<unsigned>(c.Expected))
            << c.What;
        EXPECT_FALSE(glyph.Padded) << c.What;
    }
}

struct DoubleCase {
    unsigned char Lead;
    unsigned char Trail;
    Glyph Expected;
    const char* What;
};

TEST(CellGlyphsTest, DoubleCellsGoThroughCp932AndKeepTwoColumns) {
    const DoubleCase cases[] = {
        {0x88, 0x9F, {0x4E9C, false}, "kanji 亜"},
        {0x82, 0xA0, {0x3042, false}, "hiragana あ"},
        {0x82, 0x60, {0xFF21, false}, "full-width Ａ"},
        {0x82, 0x99, {0xFF59, false}, "full-width ｙ"},
        {0x81, 0x8F, {0xFFE5, false}, "full-width yen"},
        {0x87, 0x5F, {0x3349, false}, "NEC row 13 ㍉"},
        {0x87, 0x40, {0x2460, true}, "NEC row 13 ①, one column wide"},
        {0xED, 0x40, {0x7E8A, false}, "NEC-selected IBM extension 纊"},
        {0x81, 0xA8, {0x2192, true}, "the tag mark →, one column wide"},
        {0x85, 0x40, {WidePlaceholder, false}, "PC-98 row 0x85"},
        {0x86, 0x9F, {WidePlaceholder, false}, "PC-98 row 0x86"},
        {0xF0, 0x40, {WidePlaceholder, false}, "user-defined area"},
        {0x81, 0x7F, {WidePlaceholder, false}, "0x7F cannot trail"},
        {0x81, 0x1B, {WidePlaceholder, false}, "ESC as a trail byte"},
        {0x81, 0x0A, {WidePlaceholder, false}, "line feed as a trail byte"},
        {0x9F, 0xFD, {WidePlaceholder, false}, "trail byte past 0xFC"},
    };
    for (const auto& c : cases) {
        Glyph glyph = DoubleGlyph(c.Lead, c.Trail);
        EXPECT_EQ(static_cast<unsigned>(glyph.Character),
                  static_cast<unsigned>(c.Expected.Character))
            << c.What;
        EXPECT_EQ(glyph.Padded, c.Expected.Padded) << c.What;
        // Asked again, the remembered conversion gives the same.
        EXPECT_EQ(DoubleGlyph(c.Lead, c.Trail), glyph) << c.What;
    }
}

TEST(CellGlyphsTest, GlyphAtTakesAPairFromEitherHalf) {
    Console console;
    console.MoveCursor(3, 10);
    console.SetColour(10);
    console.WriteText("\x88\x9F");  // 亜 in columns 10-11

    DrawnCell lead = GlyphAt(console, 3, 10);
    DrawnCell trail = GlyphAt(console, 3, 11);
    for (const DrawnCell& drawn : {lead, trail}) {
        EXPECT_EQ(drawn.Column, 10);
        EXPECT_EQ(drawn.Width, 2);
        EXPECT_EQ(static_cast<unsigned>(drawn.Shape.Character), 0x4E9Cu);
        EXPECT_EQ(drawn.Colour, 10);
    }
    DrawnCell next = GlyphAt(console, 3, 12);
    EXPECT_EQ(next.Column, 12);
    EXPECT_EQ(next.Width, 1);
    EXPECT_EQ(next.Colour, 7);
}

TEST(CellGlyphsTest, RowTextShowsWhatTheTerminalDrawsWithoutTrailingBlanks) {
    Console console;
    console.MoveCursor(2, 1);
    console.WriteText("\x96");  // │ by itself
    console.WriteText(
        "\x81\xA8"
        "A\\\xB1");  // → A \ ｱ
    console.WriteText("\x95");
    console.WriteText("\x95");               // two lines, never one pair
    console.WriteData("\x1B[2J\x0C");        // hostile bytes from a disc
    console.WriteText("\x85\x40\x88\x9F ");  // a PC-98-only pair, 亜, a blank
    EXPECT_EQ(RowText(console, 2), "│→ A\\ｱ──\xEF\xBF\xBD[2J\xEF\xBF\xBD〓亜");
    EXPECT_EQ(RowText(console, 1), "");

    console.MoveCursor(4, 79);
    console.WriteText("OK");
    EXPECT_EQ(RowText(console, 4), std::string(78, ' ') + "OK");
}

TEST(CellGlyphsTest, AppendUtf8EncodesEachLength) {
    std::string out;
    for (wchar_t c : {L'A', static_cast<wchar_t>(0xE9), static_cast<wchar_t>(0x4E9C),
                      static_cast<wchar_t>(0x1F600), static_cast<wchar_t>(0xD800)}) {
        AppendUtf8(out, c);
    }
    EXPECT_EQ(out, "A\xC3\xA9\xE4\xBA\x9C\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

}  // namespace
}  // namespace orblis::platform
