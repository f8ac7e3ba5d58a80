#include <gtest/gtest.h>

#include <string>

#include "model/Texts.h"
#include "screen/EntryList.h"
#include "screen/Frame.h"
#include "tests/fixtures/ScreenText.h"

namespace orblis {
namespace {

using testing::ColourRow;
using testing::RowUtf8;

std::string Digits(char digit, int count) { return std::string(size_t(count), digit); }
std::string Blanks(int count) { return std::string(size_t(count), ' '); }

const std::string Ko = "\x83R";     // コ
const std::string Ri = "\x83\x8A";  // リ: its trail byte has the value of a lead byte

// The console after start-up: the form feed and line end that clear the text
// screen.
Console StartedConsole() {
    Console console;
    console.WriteLine("\x0C");
    return console;
}

DirEntry Entry(int16_t flags, std::string name, uint32_t size, std::string stamp) {
    DirEntry entry;
    entry.EntryFlags = flags;
    entry.EntryName = std::move(name);
    entry.EntrySize = size;
    entry.EntryStamp = std::move(stamp);
    return entry;
}

// The root of five entries shown in the picture of the finished screen.
struct SampleRoot {
    BrowserState state;
    EntryTable table;

    SampleRoot() {
        state.VolumeLabel = "SAMPLE_VOLUME";
        state.CurrentPath = ":\\";
        state.EntryCount = 5;
        state.FileCount = 2;
        state.FileBytes = 58023;
        state.TaggedCount = 1;
        state.TaggedBytes = 56789;
        state.PageCount = 1;
        state.CurrentPage = 1;
        state.CursorRow = 4;
        state.CursorIndex = 4;
        table[1] = Entry(6, std::string(SelfEntryName), 0, "95-03-12 10:20:30");
        table[2] = Entry(10, std::string(ParentEntryName), 0, "95-03-12 10:20:30");
        table[3] = Entry(2, "DATA\\", 0, "95-03-12 10:21:02");
        table[4] = Entry(0, "README.TXT;1", 1234, "95-03-11 09:00:00");
        table[5] = Entry(1, "SETUP.EXE;1", 56789, "95-03-10 18:45:10");
    }
};

const char* const FinishedScreen[] = {
    "Return:ディレクトリ移動  BS:親ディレクトリへ  C:コピー  Q:終了    ORBLIS Ver1.00",
    "╭─ボリュームラベル───────────────────────────────────────┬─カレント────────────╮",
    "│ SAMPLE_VOLUME                                          │    58023Byte     2個│",
    "├─パス───────────────────────────────────────────────────┼─タグ────────────────┤",
    "│ :\\                                                     │    56789Byte     1個│",
    "├──ファイル名───────────────────────────────────────サイズ────タイムスタンプ───┤",
    "│  < 自ディレクトリ >                               Directory 95-03-12 10:20:30│",
    "│  < 親ディレクトリ >                               Directory 95-03-12 10:20:30│",
    "│  DATA\\                                            Directory 95-03-12 10:21:02│",
    "│  README.TXT;1                                          1234 95-03-11 09:00:00│",
    "│→SETUP.EXE;1                                          56789 95-03-10 18:45:10│",
};
const char* const BlankListRow =
    "│                                                                              │";
const char* const FinishedBar =
    "╰┤                                                                   1/  1 頁 ├╯";

TEST(RedrawScreen, DrawsTheFinishedScreenOfTheSampleRoot) {
    SampleRoot root;
    Console console = StartedConsole();
    RedrawScreen(console, root.state, root.table);

    for (int row = 1; row <= 11; ++row) {
        EXPECT_EQ(RowUtf8(console, row), FinishedScreen[row - 1]) << "row " << row;
    }
    for (int row = 12; row <= 24; ++row) {
        EXPECT_EQ(RowUtf8(console, row), BlankListRow) << "row " << row;
    }
    EXPECT_EQ(RowUtf8(console, 25), FinishedBar);

    const std::string totals =
        "37" + Digits('7', 55) + "3" + Digits('7', 9) + "3333" + Digits('7', 6) + "333";
    const std::string colours[] = {
        "FFFFFF7" + Digits('3', 18) + "FF7" + Digits('3', 18) + "F7" + Digits('3', 8) + "F7" +
            Digits('3', 8) + Digits('6', 14),
        "33" + Digits('6', 16) + Digits('3', 39) + "33" + Digits('6', 8) + Digits('3', 13),
        totals,
        "33" + Digits('6', 4) + Digits('3', 51) + "33" + Digits('6', 4) + Digits('3', 17),
        totals,
        "333" + Digits('6', 10) + Digits('3', 39) + Digits('6', 6) + Digits('3', 4) +
            Digits('6', 14) + Digits('3', 4),
        "377" + Digits('3', 76) + "3",
        "377" + Digits('3', 76) + "3",
        "377" + Digits('3', 76) + "3",
        "377" + Digits('A', 76) + "3",
        "377" + Digits('2', 76) + "3",
    };
    for (int row = 1; row <= 11; ++row) {
        EXPECT_EQ(ColourRow(console, row), colours[row - 1]) << "row " << row;
    }
    for (int row = 12; row <= 24; ++row) {
        EXPECT_EQ(ColourRow(console, row), '3' + Digits('7', 78) + '3') << "row " << row;
    }
    EXPECT_EQ(ColourRow(console, 25), "33" + Digits('F', 76) + "33");
}

// The bar of row 25 is part of the frame: drawing it blanks the page
// indicator, which the callers then draw again.
TEST(RedrawScreen, ASecondFrameOverTheFinishedScreenChangesNoFieldOrListRow) {
    SampleRoot root;
    Console console = StartedConsole();
    RedrawScreen(console, root.state, root.table);
    Console before = console;
    DrawFrame(console);
    EXPECT_EQ(RowUtf8(console, 25), "╰┤" + Blanks(68) + "/    頁 ├╯");
    for (int row = 1; row <= 24; ++row) {
        for (int column = 1; column <= Console::Columns; ++column) {
            EXPECT_EQ(console.At(row, column), before.At(row, column))
                << "row " << row << " column " << column;
        }
    }
}

// One list row drawn by DrawRow into the frame.
struct RowCase {
    const char* name;
    DirEntry entry;
    bool underCursor;
    std::string text;     // screen row 7 afterwards
    std::string colours;  // its colours
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

const std::string Stamp = "95-03-10 18:45:10";

std::string FileRow(const std::string& mark, const std::string& name, const std::string& size) {
    return "│" + mark + name + size + Stamp + "│";
}

std::string RowColours(char colour) { return "377" + std::string(76, colour) + "3"; }

class DrawRowCase : public ::testing::TestWithParam<RowCase> {};

TEST_P(DrawRowCase, FillsTheRowBetweenTheBorders) {
    const RowCase& c = GetParam();
    BrowserState state;
    EntryTable table;
    table[3] = c.entry;
    state.EntryCount = 3;
    state.CursorRow = c.underCursor ? 1 : 2;
    Console console = StartedConsole();
    DrawFrame(console);
    // What was on the row before must not show through.
    console.MoveCursor(7, 2);
    console.WriteText(std::string(78, '#'));

    DrawRow(console, state, table, 1, 3);

    EXPECT_EQ(RowUtf8(console, 7), c.text);
    EXPECT_EQ(ColourRow(console, 7), c.colours);
    EXPECT_EQ(RowUtf8(console, 8), "│" + Blanks(78) + "│");
    EXPECT_EQ(console.CursorRow(), 7);
    EXPECT_EQ(console.CursorColumn(), 80);
    // The colour code left behind is the row colour, as the name field shows it.
    EXPECT_EQ(console.Colour(), std::stoi(c.colours.substr(4, 1), nullptr, 16));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawRowCase,
    ::testing::Values(
        RowCase{"NameOf46BytesShownWhole", Entry(0, std::string(46, 'N'), 1234, Stamp), false,
                FileRow("  ", std::string(46, 'N') + "   ", "     1234 "), RowColours('2')},
        RowCase{"NameOf47BytesCut", Entry(0, std::string(47, 'N'), 1234, Stamp), false,
                FileRow("  ", std::string(46, 'N') + " * ", "     1234 "), RowColours('2')},
        RowCase{"NameOf49BytesCut", Entry(0, std::string(45, 'N') + "WXYZ", 1234, Stamp), false,
                FileRow("  ", std::string(45, 'N') + "W * ", "     1234 "), RowColours('2')},
        RowCase{"CutThroughADoubleByteCharacterBlanksItsLeadByte",
                Entry(0, std::string(43, 'N') + Ri + Ko, 1234, Stamp), false,
                FileRow("  ", std::string(43, 'N') + "リ" + "  * ", "     1234 "), RowColours('2')},
        RowCase{"CutAfterATrailByteWithALeadValueKeepsTheCharacter",
                Entry(0, std::string(44, 'N') + Ri + Ko, 1234, Stamp), false,
                FileRow("  ", std::string(44, 'N') + "リ" + " * ", "     1234 "), RowColours('2')},
        RowCase{"DoubleByteNameShorterThanTheField", Entry(0, Ko + Ri + ".TXT", 7, Stamp), false,
                FileRow("  ", "コリ.TXT" + Blanks(41), "        7 "), RowColours('2')},
        RowCase{"SizeZero", Entry(0, "EMPTY", 0, Stamp), false,
                FileRow("  ", "EMPTY" + Blanks(44), "        0 "), RowColours('2')},
        RowCase{"FileUnderTheCursor", Entry(0, "A", 5, Stamp), true,
                FileRow("  ", "A" + Blanks(48), "        5 "), RowColours('A')},
        RowCase{"TaggedFileMarkStaysWhite", Entry(1, "A", 5, Stamp), false,
                FileRow("→", "A" + Blanks(48), "        5 "), RowColours('2')},
        RowCase{"TaggedFileUnderTheCursor", Entry(1, "A", 5, Stamp), true,
                FileRow("→", "A" + Blanks(48), "        5 "), RowColours('A')},
        RowCase{"Directory", Entry(2, "DATA\\", 4096, Stamp), false,
                FileRow("  ", "DATA\\" + Blanks(44), "Directory "), RowColours('3')},
        RowCase{"DirectoryUnderTheCursor", Entry(2, "DATA\\", 4096, Stamp), true,
                FileRow("  ", "DATA\\" + Blanks(44), "Directory "), RowColours('B')},
        RowCase{"SelfEntryUnderTheCursor", Entry(6, std::string(SelfEntryName), 2048, Stamp), true,
                FileRow("  ", "< 自ディレクトリ >" + Blanks(31), "Directory "), RowColours('B')},
        RowCase{"ParentEntryUnderTheCursor", Entry(10, std::string(ParentEntryName), 2048, Stamp),
                true, FileRow("  ", "< 親ディレクトリ >" + Blanks(31), "Directory "),
                RowColours('B')},
        RowCase{"NineDigitsFillTheField", Entry(0, "BIG.ISO", 999999999u, Stamp), false,
                FileRow("  ", "BIG.ISO" + Blanks(42), "999999999 "), RowColours('2')},
        // Ten digits would cut the stamp's seconds: the size is given in K.
        RowCase{"SizeOfTenDigitsInKLeavesTheStampWhole", Entry(0, "BIG.ISO", 1000000000u, Stamp),
                false, FileRow("  ", "BIG.ISO" + Blanks(42), "  976563K "), RowColours('2')},
        RowCase{"SizeAboveTwoGibPrintsPositive", Entry(0, "BIG.ISO", 2147483648u, Stamp), false,
                FileRow("  ", "BIG.ISO" + Blanks(42), " 2097152K "), RowColours('2')},
        RowCase{"SizeNearFourGibKeepsTheBorder", Entry(0, "BIG.ISO", 4294967295u, Stamp), true,
                FileRow("  ", "BIG.ISO" + Blanks(42), " 4194304K "), RowColours('A')}),
    [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

TEST(DrawRow, DiscBytesInANameNeverActOnTheConsole) {
    BrowserState state;
    EntryTable table;
    table[1] = Entry(0,
                     "A\x0C"
                     "B",
                     1, Stamp);
    state.EntryCount = 1;
    Console console = StartedConsole();
    DrawFrame(console);
    DrawRow(console, state, table, 1, 1);
    EXPECT_EQ(console.At(7, 5).Byte1, 0x0C);
    EXPECT_EQ(RowUtf8(console, 7), FileRow("  ", "A?B" + Blanks(46), "        1 "));
    EXPECT_EQ(RowUtf8(console, 6).substr(0, 3), "├");
}

TEST(DrawTagMark, WritesOnlyColumnsTwoAndThreeInWhite) {
    BrowserState state;
    EntryTable table;
    table[1] = Entry(0, "A", 5, Stamp);
    state.EntryCount = 1;
    state.CursorRow = 1;
    Console console = StartedConsole();
    DrawFrame(console);
    DrawRow(console, state, table, 1, 1);
    table[1].EntryFlags = 1;
    console.MoveCursor(7, 70);
    DrawTagMark(console, table, 1);
    EXPECT_EQ(RowUtf8(console, 7), FileRow("→", "A" + Blanks(48), "        5 "));
    EXPECT_EQ(ColourRow(console, 7), RowColours('A'));
    table[1].EntryFlags = 0;
    DrawTagMark(console, table, 1);
    EXPECT_EQ(RowUtf8(console, 7), FileRow("  ", "A" + Blanks(48), "        5 "));
    EXPECT_EQ(ColourRow(console, 7), RowColours('A'));
}

TEST(DrawPage, SecondPageOfNineteenShowsOneRowAndClearsTheRest) {
    BrowserState state;
    EntryTable table;
    for (int i = 1; i <= 19; ++i) {
        table[i] = Entry(0, "FILE" + std::to_string(i), uint32_t(i), Stamp);
    }
    state.EntryCount = 19;
    state.PageCount = 2;
    state.CurrentPage = 1;
    state.CursorRow = 18;
    Console console = StartedConsole();
    RedrawScreen(console, state, table);
    EXPECT_EQ(RowUtf8(console, 24), FileRow("  ", "FILE18" + Blanks(43), "       18 "));
    EXPECT_EQ(ColourRow(console, 24), RowColours('A'));

    state.CurrentPage = 2;
    state.CursorRow = 1;
    DrawPage(console, state, table);
    DrawPageIndicator(console, state);
    EXPECT_EQ(RowUtf8(console, 7), FileRow("  ", "FILE19" + Blanks(43), "       19 "));
    EXPECT_EQ(ColourRow(console, 7), RowColours('A'));
    for (int row = 8; row <= 24; ++row) {
        EXPECT_EQ(RowUtf8(console, row), "│" + Blanks(78) + "│") << "row " << row;
        EXPECT_EQ(ColourRow(console, row), '3' + Digits('7', 78) + '3') << "row " << row;
    }
    EXPECT_EQ(RowUtf8(console, 25), "╰┤" + Blanks(65) + "  2/  2 頁 ├╯");
}

TEST(DrawPageIndicator, PageTwoOfThirteen) {
    BrowserState state;
    state.CurrentPage = 2;
    state.PageCount = 13;
    Console console;
    DrawFrame(console);
    DrawPageIndicator(console, state);
    EXPECT_EQ(RowUtf8(console, 25), "╰┤" + Blanks(65) + "  2/ 13 頁 ├╯");
    EXPECT_EQ(ColourRow(console, 25), "33" + Digits('F', 76) + "33");
}

TEST(DrawCurrentPath, ShowsTheFirst55BytesAndALaterShortPathLeavesNoTrace) {
    BrowserState state;
    Console console;
    DrawFrame(console);
    std::string path = ":\\";
    while (path.size() < 60) {
        path += "ABCDEFGH\\";
    }
    path.resize(60);
    state.CurrentPath = path;
    DrawCurrentPath(console, state);
    EXPECT_EQ(RowUtf8(console, 5), "│ " + path.substr(0, 55) + "│" + Blanks(9) + "Byte      個│");
    EXPECT_EQ(ColourRow(console, 5).substr(0, 58), "3" + Digits('7', 56) + "3");

    state.CurrentPath = ":\\DATA\\";
    DrawCurrentPath(console, state);
    EXPECT_EQ(RowUtf8(console, 5), "│ :\\DATA\\" + Blanks(48) + "│" + Blanks(9) + "Byte      個│");
}

TEST(DrawCurrentPath, CutThroughADoubleByteCharacterStaysInsideTheField) {
    BrowserState state;
    state.CurrentPath = ":\\" + std::string(52, 'P') + Ko + "\\";
    Console console;
    DrawFrame(console);
    DrawCurrentPath(console, state);
    EXPECT_EQ(RowUtf8(console, 5),
              "│ :\\" + std::string(52, 'P') + " │" + Blanks(9) + "Byte      個│");
    EXPECT_EQ(console.At(5, 58).Byte1, 0x96);
}

TEST(DrawVolumeLabel, AShorterLabelLeavesNothingOfTheLongerOne) {
    BrowserState state;
    Console console;
    DrawFrame(console);
    state.VolumeLabel = "A_RATHER_LONG_VOLUME_LABEL_32_BY";
    DrawVolumeLabel(console, state);
    EXPECT_EQ(RowUtf8(console, 3), "│ A_RATHER_LONG_VOLUME_LABEL_32_BY" + Blanks(23) + "│" +
                                       Blanks(9) + "Byte      個│");
    state.VolumeLabel = "CD";
    DrawVolumeLabel(console, state);
    EXPECT_EQ(RowUtf8(console, 3), "│ CD" + Blanks(53) + "│" + Blanks(9) + "Byte      個│");
    EXPECT_EQ(ColourRow(console, 3).substr(0, 58), "3" + Digits('7', 56) + "3");
}

TEST(DrawVolumeLabel, DiscBytesAreCellsAndTheFieldHoldsAtMost32) {
    BrowserState state;
    state.VolumeLabel = "\x0C" + std::string(40, 'V');
    Console console;
    DrawFrame(console);
    DrawVolumeLabel(console, state);
    EXPECT_EQ(RowUtf8(console, 3),
              "│ ?" + std::string(31, 'V') + Blanks(23) + "│" + Blanks(9) + "Byte      個│");
    EXPECT_EQ(RowUtf8(console, 2).substr(0, 3), "╭");
}

struct TotalsCase {
    const char* name;
    int64_t bytes;
    int32_t count;
    std::string fields;  // columns 59-80 of the row
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const TotalsCase& c, std::ostream* os) { *os << c.name; }

class Totals : public ::testing::TestWithParam<TotalsCase> {};

TEST_P(Totals, FileAndTagTotalsFillTheirFields) {
    const TotalsCase& c = GetParam();
    BrowserState state;
    state.FileBytes = c.bytes;
    state.FileCount = c.count;
    state.TaggedBytes = c.bytes;
    state.TaggedCount = c.count;
    Console console;
    DrawFrame(console);
    DrawFileTotals(console, state);
    DrawTagTotals(console, state);
    for (int row : {3, 5}) {
        const std::string text = RowUtf8(console, row);
        // The row up to column 58 is ASCII blanks between two 3-byte borders.
        EXPECT_EQ(text.substr(3 + 56 + 3), c.fields) << "row " << row;
        EXPECT_EQ(console.At(row, 59).Colour, 7) << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Totals,
    ::testing::Values(
        TotalsCase{"Zero", 0, 0, "        0Byte     0個│"},
        TotalsCase{"Sample", 58023, 2, "    58023Byte     2個│"},
        TotalsCase{"NineDigits", 999999999, 4096, "999999999Byte  4096個│"},
        TotalsCase{"AboveTwoGibStaysPositive", 3000000000, 1, " 2929688KByte     1個│"},
        // 4096 files of 4 GiB, the most a directory's tags can sum to.
        TotalsCase{"TagsOfAFullTable", 4096 * 4294967295LL, 4096, "16777216MByte  4096個│"}),
    [](const ::testing::TestParamInfo<TotalsCase>& info) { return std::string(info.param.name); });

TEST(Totals, ATotalThatShrinksLeavesTheFrameAsItWas) {
    // Home tags all (5,000,000,000 bytes), Home again untags all.
    BrowserState state;
    Console console;
    DrawFrame(console);
    state.TaggedBytes = 5000000000;
    state.TaggedCount = 2;
    DrawTagTotals(console, state);
    EXPECT_EQ(RowUtf8(console, PathRow).substr(3 + 56 + 3), " 4882813KByte     2個│");
    state.TaggedBytes = 0;
    state.TaggedCount = 0;
    DrawTagTotals(console, state);
    EXPECT_EQ(RowUtf8(console, PathRow).substr(3 + 56 + 3), "        0Byte     0個│");
    EXPECT_EQ(ColourRow(console, PathRow).substr(58),
              Digits('7', 9) + "3333" + Digits('7', 6) + "333");
}

struct FittedCase {
    int64_t value;
    int width;
    std::string text;
};

void PrintTo(const FittedCase& c, std::ostream* os) { *os << c.value << " in " << c.width; }

class Fitted : public ::testing::TestWithParam<FittedCase> {};

TEST_P(Fitted, DigitsWhenTheyFitElseTheFirstUnitThatFitsRoundedUp) {
    EXPECT_EQ(FittedNumber(GetParam().value, GetParam().width), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Fitted,
    ::testing::Values(
        FittedCase{0, 9, "        0"}, FittedCase{999999999, 9, "999999999"},
        FittedCase{1000000000, 9, "  976563K"}, FittedCase{1024000000, 9, " 1000000K"},
        // 99,999,999 K is the last K form; a byte more is M.
        FittedCase{102399998976, 9, "99999999K"}, FittedCase{102399998977, 9, "   97657M"},
        FittedCase{228, 3, "228"}, FittedCase{1000, 3, " 1K"}, FittedCase{1025, 3, " 2K"},
        FittedCase{1048576, 3, " 1M"}, FittedCase{-12, 3, "-12"}, FittedCase{-1000, 3, "-1K"},
        FittedCase{4096, 6, "  4096"}, FittedCase{INT64_MAX, 9, " 8388608T"},
        FittedCase{INT64_MAX, 3, " 8E"}, FittedCase{INT64_MIN, 3, "-8E"}));

TEST(Messages, MessageAndItsBlanksOnRow25) {
    BrowserState state;
    state.CurrentPage = 1;
    state.PageCount = 1;
    Console console;
    DrawFrame(console);
    DrawPageIndicator(console, state);
    DrawMessage(console, FileListMessage);
    EXPECT_EQ(RowUtf8(console, 25), "╰┤ ファイルリスト出力中" + Blanks(44) + "  1/  1 頁 ├╯");
    EXPECT_EQ(ColourRow(console, 25), "33" + Digits('F', 76) + "33");
    ClearMessage(console, int(FileListMessage.size()));
    EXPECT_EQ(RowUtf8(console, 25), "╰┤" + Blanks(65) + "  1/  1 頁 ├╯");
    EXPECT_EQ(ColourRow(console, 25), "33" + Digits('F', 76) + "33");
}

struct FailureCase {
    const char* name;
    std::string line;
    std::string shown;  // columns 4-67
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureLine : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureLine, StaysInColumnsFourTo67) {
    BrowserState state;
    state.CurrentPage = 12;
    state.PageCount = 34;
    Console console;
    DrawFrame(console);
    DrawPageIndicator(console, state);
    DrawFailureLine(console, GetParam().line);
    EXPECT_EQ(RowUtf8(console, 25), "╰┤ " + GetParam().shown + " 12/ 34 頁 ├╯");
    EXPECT_EQ(ColourRow(console, 25), "33" + Digits('F', 76) + "33");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureLine,
    ::testing::Values(FailureCase{"Short", "kelvar: A.TXT: No such file",
                                  "kelvar: A.TXT: No such file" + Blanks(37)},
                      FailureCase{"CutAt64", std::string(70, 'e'), std::string(64, 'e')},
                      FailureCase{"DoubleWidthAcrossTheCut", std::string(63, 'e') + Ko + "zz",
                                  std::string(63, 'e') + " "},
                      FailureCase{"ControlBytesAreCells",
                                  "a\tb\x0C"
                                  "c",
                                  "a?b?c" + Blanks(59)}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orblis
