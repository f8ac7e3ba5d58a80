#include <gtest/gtest.h>

#include "browser/Cursor.h"
#include "tests/browser/TestProgram.h"

namespace orblis::testing {
namespace {

struct MoveCase {
    const char* Name;
    int Entries;
    int From;  // entry under the cursor before the move
    void (*Move)(Program&);
    bool Shift;
    int To;  // entry under the cursor after it
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.Name; }

// The order of each group follows the directory sizes that make it matter.
const MoveCase MoveCases[] = {
    {"Down5", 5, 1, CursorDown, false, 2},
    {"DownOnLast5", 5, 5, CursorDown, false, 5},
    {"UpOnFirst5", 5, 1, CursorUp, false, 1},
    {"Up5", 5, 3, CursorUp, false, 2},
    {"NextPageOnOnlyPage5", 5, 2, NextPage, false, 2},
    {"PreviousPageOnFirst5", 5, 2, PreviousPage, false, 2},
    {"PageTopOnRow1", 5, 1, PageTop, false, 1},
    {"PageBottomOnLast5", 5, 5, PageBottom, false, 5},
    {"FirstEntryActsAsPageTop5", 5, 4, FirstEntry, false, 1},
    {"LastEntryActsAsPageBottom5", 5, 2, LastEntry, false, 5},
    {"DownOnLast18", 18, 18, CursorDown, false, 18},
    {"PageBottom18", 18, 1, PageBottom, false, 18},
    {"NextPageOnOnlyPage18", 18, 7, NextPage, false, 7},
    {"DownFromRow18ShowsNextPage19", 19, 18, CursorDown, false, 19},
    {"UpFromRow1ShowsRow18OfPageBefore19", 19, 19, CursorUp, false, 18},
    {"NextPage19", 19, 5, NextPage, false, 19},
    {"LastEntry19", 19, 1, LastEntry, false, 19},
    {"PageBottomOnLastOfPartialPage19", 19, 19, PageBottom, false, 19},
    {"LastEntryOnFullLastPage36", 36, 1, LastEntry, false, 36},
    {"PageBottomFullLastPage36", 36, 19, PageBottom, false, 36},
    {"PageBottomOnRow18_36", 36, 36, PageBottom, false, 36},
    {"NextPage37", 37, 20, NextPage, false, 37},
    {"DownOntoOneEntryPage37", 37, 36, CursorDown, false, 37},
    {"PreviousPage37", 37, 37, PreviousPage, false, 19},
    {"LastEntryFromPage1_40", 40, 1, LastEntry, false, 40},
    {"PageBottomPartialPage40", 40, 37, PageBottom, false, 40},
    {"DownOnLast40", 40, 40, CursorDown, false, 40},
    {"PageTop40", 40, 39, PageTop, false, 37},
    {"UpFromRow1Page3_40", 40, 37, CursorUp, false, 36},
    {"FirstEntryFromPage3_40", 40, 40, FirstEntry, false, 1},
    {"PageBottomMidPage40", 40, 20, PageBottom, false, 36},
    {"LastEntry4096", 4096, 1, LastEntry, false, 4096},
    {"NextPageOnLast4096", 4096, 4096, NextPage, false, 4096},
    {"PageBottomLastPage4096", 4096, 4087, PageBottom, false, 4096},
    {"Down4096", 4096, 4095, CursorDown, false, 4096},
    {"PreviousPageFromRow10Page3", 4096, 46, PreviousPage, false, 19},
    {"FirstEntry4096", 4096, 4096, FirstEntry, false, 1},
    {"UpFromRow1Page228", 4096, 4087, CursorUp, false, 4086},
    {"PreviousPageFromPage2", 4096, 30, PreviousPage, false, 1},
    {"NextPageFromPage227", 4096, 4070, NextPage, false, 4087},
    {"CommaWithoutShiftPageTop", 40, 40, TopOrFirstEntry, false, 37},
    {"CommaWithShiftFirstEntry", 40, 40, TopOrFirstEntry, true, 1},
    {"PeriodWithoutShiftPageBottom", 40, 1, BottomOrLastEntry, false, 18},
    {"PeriodWithShiftLastEntry", 40, 1, BottomOrLastEntry, true, 40},
    {"EqualsWithoutShiftNothing", 40, 40, FirstEntryIfShifted, false, 40},
    {"EqualsWithShiftFirstEntry", 40, 40, FirstEntryIfShifted, true, 1},
};

class CursorMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(CursorMove, KeepsTheModelAndRedrawsOnlyWhatChanged) {
    const MoveCase& c = GetParam();
    TestProgram t;
    t.Load(MakeDirectory(c.Entries));
    t.PlaceCursor(c.From);
    t.Keys.SetShiftHeld(c.Shift);
    const Console before = t.P.Screen;
    const int oldPage = t.P.State.CurrentPage;
    const int oldRow = t.P.State.CursorRow;

    c.Move(t.P);

    const BrowserState& s = t.P.State;
    EXPECT_EQ(s.CursorIndex, c.To);
    EXPECT_EQ(s.CurrentPage, (c.To - 1) / PageRows + 1);
    EXPECT_EQ(s.CursorRow, (c.To - 1) % PageRows + 1);
    EXPECT_EQ(s.CursorIndex, (s.CurrentPage - 1) * PageRows + s.CursorRow);
    EXPECT_LE(s.CursorIndex, s.EntryCount);
    EXPECT_EQ(HighlightedRows(t.P.Screen), std::vector<int>{s.CursorRow + 6});
    // The partial redraw leaves the screen exactly as a whole redraw would.
    EXPECT_TRUE(SameCells(t.P.Screen, t.FreshScreen()));

    const auto changed = ChangedCells(before, t.P.Screen);
    if (c.To == c.From) {
        EXPECT_TRUE(changed.empty());
    } else if (s.CurrentPage == oldPage) {
        EXPECT_EQ(ChangedRows(before, t.P.Screen), (std::set<int>{oldRow + 6, s.CursorRow + 6}));
    } else {
        for (auto [row, column] : changed) {
            const bool listArea = row >= 7 && row <= 24 && column >= 2 && column <= 79;
            const bool indicator = row == 25 && column >= 68 && column <= 74;
            EXPECT_TRUE(listArea || indicator) << "row " << row << " column " << column;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, CursorMove, ::testing::ValuesIn(MoveCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CursorWalk, DownThroughEveryEntryAndBackUpAgain) {
    TestProgram t;
    t.Load(MakeDirectory(40));
    for (int i = 2; i <= 40; ++i) {
        CursorDown(t.P);
        ASSERT_EQ(t.P.State.CursorIndex, i);
        ASSERT_EQ(HighlightedRows(t.P.Screen), std::vector<int>{t.P.State.CursorRow + 6});
    }
    CursorDown(t.P);
    EXPECT_EQ(t.P.State.CursorIndex, 40);
    for (int i = 39; i >= 1; --i) {
        CursorUp(t.P);
        ASSERT_EQ(t.P.State.CursorIndex, i);
        ASSERT_EQ(t.P.State.CursorIndex,
                  (t.P.State.CurrentPage - 1) * PageRows + t.P.State.CursorRow);
    }
    EXPECT_TRUE(SameCells(t.P.Screen, t.FreshScreen()));
}

TEST(CursorPage, LastPartialPageShowsBlankRowsAndItsIndicator) {
    TestProgram t;
    t.Load(MakeDirectory(40));
    LastEntry(t.P);
    EXPECT_EQ(RowText(t.P.Screen, 10),
              "│  F0040.TXT;1                                           4000 95-03-12 10:20:30│");
    for (int row = 11; row <= 24; ++row) {
        EXPECT_EQ(
            RowText(t.P.Screen, row),
            "│                                                                              │");
    }
    EXPECT_EQ(t.P.Screen.RowBytes(25).substr(67, 7), "  3/  3");
}

}  // namespace
}  // namespace orblis::testing
