#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "screen/Console.h"

namespace orblis {
namespace {

// "\x83" "R" is コ, a double-width character; "\x95" alone is a line-drawing
// character.
const std::string Ko = "\x83R";
const std::string Pi = "\x83s";

// A run of cells: their bytes as RowBytes gives them (a double-width character
// once), one letter per cell for its part (S single, L lead, T trail) and one
// hex digit per cell for its colour.
struct Span {
    int row;
    int column;
    std::string bytes;
    std::string parts;
    std::string colours;
};

Span Read(const Console& console, int row, int column, size_t count) {
    Span span{row, column, "", "", ""};
    for (int c = column; c < column + int(count); ++c) {
        const Cell& cell = console.At(row, c);
        switch (cell.Part) {
            case CellPart::Single:
                span.bytes.push_back(char(cell.Byte1));
                span.parts.push_back('S');
                break;
            case CellPart::Lead:
                span.bytes.push_back(char(cell.Byte1));
                span.bytes.push_back(char(cell.Byte2));
                span.parts.push_back('L');
                break;
            case CellPart::Trail:
                span.parts.push_back('T');
                break;
        }
        span.colours.push_back("0123456789ABCDEF"[cell.Colour]);
    }
    return span;
}

// Writes a distinct letter into the first column of every row, so that a test
// sees which rows moved.
void MarkRows(Console& console) {
    for (int row = 1; row <= Console::Rows; ++row) {
        console.MoveCursor(row, 1);
        console.WriteText(std::string(1, char('A' + row - 1)));
    }
}

std::string FirstColumn(const Console& console) {
    std::string column;
    for (int row = 1; row <= Console::Rows; ++row) {
        column.push_back(char(console.At(row, 1).Byte1));
    }
    return column;
}

struct WriteCase {
    const char* name;
    std::function<void(Console&)> act;
    std::vector<Span> cells;
    int cursorRow;
    int cursorColumn;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class ConsoleWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ConsoleWrite, LeavesCellsAndCursor) {
    const WriteCase& c = GetParam();
    Console console;
    c.act(console);
    for (const Span& want : c.cells) {
        const Span got = Read(console, want.row, want.column, want.parts.size());
        EXPECT_EQ(got.bytes, want.bytes) << "row " << want.row << " column " << want.column;
        EXPECT_EQ(got.parts, want.parts) << "row " << want.row << " column " << want.column;
        EXPECT_EQ(got.colours, want.colours) << "row " << want.row << " column " << want.column;
    }
    EXPECT_EQ(console.CursorRow(), c.cursorRow);
    EXPECT_EQ(console.CursorColumn(), c.cursorColumn);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleWrite,
                         ::testing::Values(WriteCase{"AsciiInCurrentColour",
                                                     [](Console& k) {
                                                         k.SetColour(2);
                                                         k.WriteText("AB");
                                                     },
                                                     {{1, 1, "AB ", "SSS", "227"}},
                                                     1,
                                                     3},
                                           WriteCase{"DoubleWidthFillsTwoCells",
                                                     [](Console& k) {
                                                         k.SetColour(3);
                                                         k.WriteText("a" + Ko + "b");
                                                     },
                                                     {{1, 1, "a" + Ko + "b", "SLTS", "3333"}},
                                                     1,
                                                     5},
                                           WriteCase{"LeadByteLastInWriteIsOneCell",
                                                     [](Console& k) { k.WriteText("A\x95"); },
                                                     {{1, 1, "A\x95 ", "SSS", "777"}},
                                                     1,
                                                     3},
                                           WriteCase{"TwoOneByteLineWritesStayTwoCharacters",
                                                     [](Console& k) {
                                                         k.WriteText("\x95");
                                                         k.WriteText("\x95");
                                                     },
                                                     {{1, 1, "\x95\x95", "SS", "77"}},
                                                     1,
                                                     3},
                                           WriteCase{"TwoLeadBytesInOneWritePair",
                                                     [](Console& k) { k.WriteText("\x95\x95"); },
                                                     {{1, 1, "\x95\x95", "LT", "77"}},
                                                     1,
                                                     3},
                                           WriteCase{
                                               "HalfWidthKatakanaAndHighBytesAreSingle",
                                               [](Console& k) { k.WriteText("\xB1\xA0\xFD\xDF"); },
                                               {{1, 1, "\xB1\xA0\xFD\xDF", "SSSS", "7777"}},
                                               1,
                                               5},
                                           WriteCase{
                                               "ColumnEightyLeavesCursorPastTheEnd",
                                               [](Console& k) {
                                                   k.MoveCursor(3, 79);
                                                   k.WriteText("AB");
                                               },
                                               {{3, 79, "AB", "SS", "77"}, {4, 1, " ", "S", "7"}},
                                               3,
                                               Console::PastEnd},
                                           WriteCase{
                                               "NextCharacterAfterPastTheEndWraps",
                                               [](Console& k) {
                                                   k.MoveCursor(3, 80);
                                                   k.WriteText("A");
                                                   k.SetColour(6);
                                                   k.WriteText("B");
                                               },
                                               {{3, 80, "A", "S", "7"}, {4, 1, "B ", "SS", "67"}},
                                               4,
                                               2},
                                           WriteCase{"DoubleWidthAtColumnEightyGoesToNextRow",
                                                     [](Console& k) {
                                                         k.MoveCursor(3, 80);
                                                         k.WriteText("x");
                                                         k.MoveCursor(3, 80);
                                                         k.SetColour(3);
                                                         k.WriteText(Ko);
                                                     },
                                                     {{3, 80, "x", "S", "7"},
                                                      {4, 1, Ko + " ", "LTS", "337"}},
                                                     4,
                                                     3},
                                           WriteCase{
                                               "DoubleWidthAtColumnSeventyNineFits",
                                               [](Console& k) {
                                                   k.MoveCursor(3, 79);
                                                   k.WriteText(Ko);
                                               },
                                               {{3, 79, Ko, "LT", "77"}, {4, 1, " ", "S", "7"}},
                                               3,
                                               Console::PastEnd},
                                           WriteCase{"DoubleWidthAcrossTheEndWithinOneWrite",
                                                     [](Console& k) {
                                                         k.MoveCursor(3, 78);
                                                         k.WriteText("ab" + Ko);
                                                     },
                                                     {{3, 78, "ab ", "SSS", "777"},
                                                      {4, 1, Ko, "LT", "77"}},
                                                     4,
                                                     3},
                                           WriteCase{
                                               "LineEndFromPastTheEndMovesOnce",
                                               [](Console& k) {
                                                   k.MoveCursor(3, 1);
                                                   k.WriteText(std::string(80, 'x'));
                                                   k.LineEnd();
                                               },
                                               {{3, 80, "x", "S", "7"}, {4, 1, " ", "S", "7"}},
                                               4,
                                               1},
                                           WriteCase{"WriteLineEndsAtNextRow",
                                                     [](Console& k) {
                                                         k.MoveCursor(2, 5);
                                                         k.WriteLine("ab");
                                                     },
                                                     {{2, 5, "ab", "SS", "77"}},
                                                     3,
                                                     1},
                                           WriteCase{
                                               "LeftOutArgumentsKeepRowOrColumn",
                                               [](Console& k) {
                                                   k.MoveCursor(5, 10);
                                                   k.MoveCursor(std::nullopt, 20);
                                                   k.WriteText("a");
                                                   k.MoveCursor(7, std::nullopt);
                                                   k.WriteText("b");
                                               },
                                               {{5, 20, "a", "S", "7"}, {7, 21, "b", "S", "7"}},
                                               7,
                                               22},
                                           WriteCase{"SetScrollWindowHomesToItsTopRow",
                                                     [](Console& k) {
                                                         k.MoveCursor(10, 10);
                                                         k.SetScrollWindow(3, 20);
                                                     },
                                                     {},
                                                     3,
                                                     1},
                                           WriteCase{"FormFeedInWriteTextClearsTheWindow",
                                                     [](Console& k) {
                                                         k.SetColour(2);
                                                         MarkRows(k);
                                                         k.SetScrollWindow(2, 3);
                                                         k.SetColour(5);
                                                         k.MoveCursor(10, 10);
                                                         k.WriteText(
                                                             "\x0C"
                                                             "z");
                                                     },
                                                     {{1, 1, "A", "S", "2"},
                                                      {2, 1, "z ", "SS", "57"},
                                                      {3, 1, " ", "S", "7"},
                                                      {4, 1, "D", "S", "2"}},
                                                     2,
                                                     2},
                                           WriteCase{"WriteDataKeepsFormFeedAsACell",
                                                     [](Console& k) {
                                                         MarkRows(k);
                                                         k.MoveCursor(2, 5);
                                                         k.WriteData("\x0C\x1B\x07");
                                                     },
                                                     {{1, 1, "A", "S", "7"},
                                                      {2, 1, "B", "S", "7"},
                                                      {2, 5, "\x0C\x1B\x07", "SSS", "777"}},
                                                     2,
                                                     8},
                                           WriteCase{"SingleOverTrailHalfBlanksTheLeadHalf",
                                                     [](Console& k) {
                                                         k.SetColour(3);
                                                         k.WriteText(Ko);
                                                         k.MoveCursor(1, 2);
                                                         k.SetColour(6);
                                                         k.WriteText("x");
                                                     },
                                                     {{1, 1, " x ", "SSS", "367"}},
                                                     1,
                                                     3},
                                           WriteCase{"SingleOverLeadHalfBlanksTheTrailHalf",
                                                     [](Console& k) {
                                                         k.MoveCursor(1, 5);
                                                         k.SetColour(3);
                                                         k.WriteText(Ko);
                                                         k.MoveCursor(1, 5);
                                                         k.SetColour(6);
                                                         k.WriteText("x");
                                                     },
                                                     {{1, 5, "x ", "SS", "63"}},
                                                     1,
                                                     6},
                                           WriteCase{"DoubleOverTwoHalvesBlanksBothOuterHalves",
                                                     [](Console& k) {
                                                         k.SetColour(3);
                                                         k.WriteText(Ko + Ko);
                                                         k.MoveCursor(1, 2);
                                                         k.SetColour(2);
                                                         k.WriteText(Pi);
                                                     },
                                                     {{1, 1, " " + Pi + " ", "SLTS", "3223"}},
                                                     1,
                                                     4}),
                         [](const ::testing::TestParamInfo<WriteCase>& info) {
                             return std::string(info.param.name);
                         });

// Scrolling: which rows move, which are lost, and where the cursor ends up.
struct ScrollCase {
    const char* name;
    int windowBottom;
    std::function<void(Console&)> act;
    std::string firstColumn;  // column 1 of rows 1-25 afterwards
    int cursorRow;
    int cursorColumn;
};

void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

class ConsoleScroll : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ConsoleScroll, MovesTheWindowRows) {
    const ScrollCase& c = GetParam();
    Console console;
    MarkRows(console);
    console.SetScrollWindow(1, c.windowBottom);
    c.act(console);
    EXPECT_EQ(FirstColumn(console), c.firstColumn);
    EXPECT_EQ(console.CursorRow(), c.cursorRow);
    EXPECT_EQ(console.CursorColumn(), c.cursorColumn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleScroll,
    ::testing::Values(ScrollCase{"LineEndOnRow24Of24ScrollsAndKeepsRow25", 24,
                                 [](Console& k) {
                                     k.MoveCursor(24, 5);
                                     k.LineEnd();
                                 },
                                 "BCDEFGHIJKLMNOPQRSTUVWX Y", 24, 1},
                      ScrollCase{"LineEndOnRow25Of25Scrolls", 25,
                                 [](Console& k) {
                                     k.MoveCursor(25, 5);
                                     k.LineEnd();
                                 },
                                 "BCDEFGHIJKLMNOPQRSTUVWXY ", 25, 1},
                      ScrollCase{"WrapOnTheBottomRowScrolls", 24,
                                 [](Console& k) {
                                     k.MoveCursor(24, 80);
                                     k.WriteText("!z");
                                 },
                                 "BCDEFGHIJKLMNOPQRSTUVWXzY", 24, 2},
                      ScrollCase{"Row25Column80InWindow24DoesNotScroll", 24,
                                 [](Console& k) {
                                     k.MoveCursor(25, 80);
                                     k.WriteText("\x9F");
                                 },
                                 "ABCDEFGHIJKLMNOPQRSTUVWXY", 25, Console::PastEnd},
                      ScrollCase{"Row25Column80InWindow25DoesNotScroll", 25,
                                 [](Console& k) {
                                     k.MoveCursor(25, 79);
                                     k.WriteText("\x93");
                                     k.WriteText("\x9F");
                                 },
                                 "ABCDEFGHIJKLMNOPQRSTUVWXY", 25, Console::PastEnd},
                      ScrollCase{"LineEndBelowTheWindowStaysOnRow25", 24,
                                 [](Console& k) {
                                     k.MoveCursor(25, 80);
                                     k.WriteText("!");
                                     k.LineEnd();
                                 },
                                 "ABCDEFGHIJKLMNOPQRSTUVWXY", 25, 1},
                      ScrollCase{"ScrollInsideAnInnerWindow", 24,
                                 [](Console& k) {
                                     k.SetScrollWindow(3, 5);
                                     k.MoveCursor(5, 1);
                                     k.WriteLine("z");
                                 },
                                 "ABDz FGHIJKLMNOPQRSTUVWXY", 5, 1},
                      ScrollCase{"ClearWindowOf24LeavesRow25", 24,
                                 [](Console& k) { k.ClearWindow(); }, std::string(24, ' ') + "Y", 1,
                                 1},
                      ScrollCase{"ClearWindowOf25BlanksEveryRow", 25,
                                 [](Console& k) { k.ClearWindow(); }, std::string(25, ' '), 1, 1}),
    [](const ::testing::TestParamInfo<ScrollCase>& info) { return std::string(info.param.name); });

TEST(ConsoleScrollTest, NewBottomRowIsBlankWhite) {
    Console console;
    console.SetColour(3);
    console.MoveCursor(24, 1);
    console.WriteText(std::string(80, '#'));
    console.LineEnd();
    const Span row23 = Read(console, 23, 1, 80);
    const Span row24 = Read(console, 24, 1, 80);
    EXPECT_EQ(row23.bytes, std::string(80, '#'));
    EXPECT_EQ(row23.colours, std::string(80, '3'));
    EXPECT_EQ(row24.bytes, std::string(80, ' '));
    EXPECT_EQ(row24.colours, std::string(80, '7'));
}

struct NumberCase {
    const char* mask;
    int64_t value;
    std::string text;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.mask << " " << c.value; }

class ConsoleNumberField : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ConsoleNumberField, WritesTheFieldAndMovesOn) {
    const NumberCase& c = GetParam();
    Console console;
    console.MoveCursor(4, 10);
    console.SetColour(15);
    console.WriteNumberField(c.mask, c.value);
    const Span got = Read(console, 4, 10, c.text.size() + 1);
    EXPECT_EQ(got.bytes, c.text + " ");
    EXPECT_EQ(got.colours, std::string(c.text.size(), 'F') + "7");
    EXPECT_EQ(console.CursorRow(), 4);
    EXPECT_EQ(console.CursorColumn(), 10 + int(c.text.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleNumberField,
    ::testing::Values(NumberCase{"###", 1, "  1"}, NumberCase{"###", 228, "228"},
                      NumberCase{"###", -12, "-12"}, NumberCase{"###", 1000, "%1000"},
                      NumberCase{"###", -100, "%-100"}, NumberCase{"######", 4096, "  4096"},
                      NumberCase{"######", 0, "     0"}, NumberCase{"#########", 123, "      123"},
                      NumberCase{"#########", 999999999, "999999999"},
                      NumberCase{"#########", 1000000000, "%1000000000"},
                      NumberCase{"######### ", 0, "        0 "},
                      NumberCase{"######### ", 3000000000, "%3000000000 "},
                      NumberCase{"######### ", 4294967295, "%4294967295 "},
                      NumberCase{"#########", -5, "       -5"}),
    // "Width9AndBlank_0": the mask's columns, its blank, the value.
    [](const ::testing::TestParamInfo<NumberCase>& info) {
        const std::string_view mask = info.param.mask;
        const int64_t value = info.param.value;
        return "Width" + std::to_string(std::count(mask.begin(), mask.end(), '#')) +
               (mask.ends_with(' ') ? "AndBlank_" : "_") + (value < 0 ? "Minus" : "") +
               std::to_string(value < 0 ? -value : value);
    });

TEST(ConsoleInitialState, BlankWhiteHomeWindow24) {
    Console console;
    for (int row = 1; row <= Console::Rows; ++row) {
        const Span span = Read(console, row, 1, 80);
        EXPECT_EQ(span.bytes, std::string(80, ' ')) << row;
        EXPECT_EQ(span.colours, std::string(80, '7')) << row;
    }
    EXPECT_EQ(console.CursorRow(), 1);
    EXPECT_EQ(console.CursorColumn(), 1);
    EXPECT_EQ(console.Colour(), 7);
    EXPECT_EQ(console.WindowTop(), 1);
    EXPECT_EQ(console.WindowBottom(), 24);
}

TEST(ConsoleStepHook, RunsOnceAtTheStartOfEveryOperation) {
    Console console;
    int steps = 0;
    console.SetStepHook([&] { ++steps; });
    const std::vector<std::function<void()>> operations = {
        [&] { console.MoveCursor(2, 2); },
        [&] { console.SetColour(3); },
        [&] { console.WriteText("ab"); },
        [&] { console.WriteData("ab"); },
        [&] { console.WriteLine("ab"); },
        [&] { console.LineEnd(); },
        [&] { console.WriteNumberField("###", 5); },
        [&] { console.SetScrollWindow(1, 25); },
        [&] { console.ClearWindow(); },
    };
    for (size_t n = 0; n < operations.size(); ++n) {
        steps = 0;
        operations[n]();
        EXPECT_EQ(steps, 1) << "operation " << n;
    }
}

TEST(ConsoleStepHook, AThrowingHookAbandonsTheOperation) {
    Console console;
    console.SetStepHook([] { throw 1; });
    EXPECT_THROW(console.WriteText("abc"), int);
    EXPECT_THROW(console.MoveCursor(5, 5), int);
    EXPECT_EQ(console.RowBytes(1), std::string(80, ' '));
    EXPECT_EQ(console.CursorRow(), 1);
    EXPECT_EQ(console.CursorColumn(), 1);
}

TEST(ConsoleRowBytes, GivesADoubleWidthCharacterOnce) {
    Console console;
    console.WriteText("a" + Ko + "\x95");
    EXPECT_EQ(console.RowBytes(1), "a" + Ko + "\x95" + std::string(76, ' '));
}

}  // namespace
}  // namespace orblis
