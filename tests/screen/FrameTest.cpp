#include <gtest/gtest.h>

#include <string>

#include "screen/Frame.h"
#include "tests/fixtures/ScreenText.h"

namespace orblis {
namespace {

using testing::ColourRow;
using testing::RowUtf8;

std::string Repeat(const std::string& piece, int count) {
    std::string text;
    for (int n = 0; n < count; ++n) {
        text += piece;
    }
    return text;
}

std::string Digits(char digit, int count) { return std::string(size_t(count), digit); }

const std::string HelpLine =
    "Return:ディレクトリ移動  BS:親ディレクトリへ  C:コピー  Q:終了    ORBLIS Ver1.00";
const std::string HelpColours = "FFFFFF7" + Digits('3', 18) + "FF7" + Digits('3', 18) + "F7" +
                                Digits('3', 8) + "F7" + Digits('3', 8) + Digits('6', 14);

// The frame alone on a blank screen: row, text, colours.
struct FrameRow {
    int row;
    std::string text;
    std::string colours;
};

const FrameRow FrameRows[] = {
    {1, HelpLine, HelpColours},
    {2, "╭─ボリュームラベル" + Repeat("─", 39) + "┬─カレント" + Repeat("─", 12) + "╮",
     "33" + Digits('6', 16) + Digits('3', 39) + "33" + Digits('6', 8) + Digits('3', 13)},
    {3, "│" + std::string(56, ' ') + "│" + std::string(9, ' ') + "Byte      個│",
     "3" + Digits('7', 56) + "3" + Digits('7', 9) + "3333" + Digits('7', 6) + "333"},
    {4, "├─パス" + Repeat("─", 51) + "┼─タグ" + Repeat("─", 16) + "┤",
     "33" + Digits('6', 4) + Digits('3', 51) + "33" + Digits('6', 4) + Digits('3', 17)},
    {5, "│" + std::string(56, ' ') + "│" + std::string(9, ' ') + "Byte      個│",
     "3" + Digits('7', 56) + "3" + Digits('7', 9) + "3333" + Digits('7', 6) + "333"},
    {6,
     "├──ファイル名" + Repeat("─", 39) + "サイズ" + Repeat("─", 4) + "タイムスタンプ" +
         Repeat("─", 3) + "┤",
     "333" + Digits('6', 10) + Digits('3', 39) + Digits('6', 6) + Digits('3', 4) + Digits('6', 14) +
         Digits('3', 4)},
    {25, "╰┤" + std::string(68, ' ') + "/    頁 ├╯", "33" + Digits('F', 76) + "33"},
};

TEST(DrawFrame, DrawsEveryFrameCellOnABlankScreen) {
    Console console;
    DrawFrame(console);
    for (const FrameRow& want : FrameRows) {
        EXPECT_EQ(RowUtf8(console, want.row), want.text) << "row " << want.row;
        EXPECT_EQ(ColourRow(console, want.row), want.colours) << "row " << want.row;
    }
    for (int row = 7; row <= 24; ++row) {
        EXPECT_EQ(RowUtf8(console, row), "│" + std::string(78, ' ') + "│") << "row " << row;
        EXPECT_EQ(ColourRow(console, row), "3" + Digits('7', 78) + "3") << "row " << row;
    }
    EXPECT_EQ(console.WindowTop(), 1);
    EXPECT_EQ(console.WindowBottom(), 25);
    EXPECT_EQ(console.Colour(), 15);
    EXPECT_EQ(console.CursorRow(), 25);
    EXPECT_EQ(console.CursorColumn(), 79);
}

TEST(DrawFrame, LineDrawingCharactersAreSingleCells) {
    Console console;
    DrawFrame(console);
    // Two horizontal lines side by side must not have paired into one
    // double-width character.
    for (int column : {2, 19, 20, 57, 59}) {
        EXPECT_EQ(console.At(2, column).Part, CellPart::Single) << column;
        EXPECT_EQ(console.At(2, column).Byte1, 0x95) << column;
    }
    EXPECT_EQ(console.At(4, 58).Byte1, 0x8F);
    EXPECT_EQ(console.At(25, 80).Byte1, 0x9F);
}

// Every cell the frame leaves alone is a variable field; over a screen full of
// "x" those must still hold their "x" afterwards, and rows 1 and 25 hold no
// variable cell at all.
TEST(DrawFrame, OverAFilledScreenChangesNoVariableCell) {
    Console blank;
    DrawFrame(blank);

    Console filled;
    filled.SetScrollWindow(1, 25);
    filled.SetColour(5);
    for (int row = 1; row <= Console::Rows; ++row) {
        filled.MoveCursor(row, 1);
        filled.WriteText(std::string(80, 'x'));
    }
    DrawFrame(filled);

    for (int row = 1; row <= Console::Rows; ++row) {
        std::string want = RowUtf8(blank, row);
        std::string wantColours = ColourRow(blank, row);
        if (row != 1 && row != 25) {
            for (size_t n = 0; n < want.size(); ++n) {
                if (want[n] == ' ') {
                    want[n] = 'x';
                }
            }
            // Each blank of the blank frame is one cell; the colours line up
            // with the columns, not with the UTF-8 bytes.
            for (int column = 1; column <= Console::Columns; ++column) {
                if (blank.At(row, column).Byte1 == ' ' &&
                    blank.At(row, column).Part == CellPart::Single) {
                    wantColours[size_t(column - 1)] = '5';
                }
            }
        }
        EXPECT_EQ(RowUtf8(filled, row), want) << "row " << row;
        EXPECT_EQ(ColourRow(filled, row), wantColours) << "row " << row;
    }
}

TEST(DrawBottomBar, RedrawsRow25AndWidensTheWindow) {
    Console console;
    console.MoveCursor(25, 1);
    console.WriteText(std::string(80, 'x'));
    console.MoveCursor(24, 1);
    console.WriteText("keep");
    DrawBottomBar(console);
    EXPECT_EQ(RowUtf8(console, 25), "╰┤" + std::string(68, ' ') + "/    頁 ├╯");
    EXPECT_EQ(ColourRow(console, 25), "33" + Digits('F', 76) + "33");
    EXPECT_EQ(RowUtf8(console, 24), "keep" + std::string(76, ' '));
    EXPECT_EQ(console.WindowBottom(), 25);
    EXPECT_EQ(console.Colour(), 15);
}

struct HelpItemCase {
    const char* name;
    void (*draw)(Console&);
    std::string colours;  // row 1 afterwards
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const HelpItemCase& c, std::ostream* os) { *os << c.name; }

class HelpItem : public ::testing::TestWithParam<HelpItemCase> {};

TEST_P(HelpItem, RecoloursOnlyItsOwnCells) {
    Console console;
    DrawFrame(console);
    GetParam().draw(console);
    EXPECT_EQ(RowUtf8(console, 1), HelpLine);
    EXPECT_EQ(ColourRow(console, 1), GetParam().colours);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelpItem,
    ::testing::Values(
        HelpItemCase{"BusyReturn", DrawBusyReturnItem, Digits('E', 23) + HelpColours.substr(23)},
        HelpItemCase{"BusyBs", DrawBusyBsItem,
                     HelpColours.substr(0, 25) + Digits('E', 19) + HelpColours.substr(44)},
        HelpItemCase{"BusyCopy", DrawBusyCopyItem,
                     HelpColours.substr(0, 46) + Digits('E', 8) + HelpColours.substr(54)},
        HelpItemCase{"CopyBackToNormal",
                     [](Console& k) {
                         DrawBusyCopyItem(k);
                         DrawCopyItem(k);
                     },
                     HelpColours}),
    [](const ::testing::TestParamInfo<HelpItemCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace orblis
