#include <gtest/gtest.h>

#include "browser/Tagging.h"
#include "tests/browser/TestProgram.h"

namespace orblis::testing {
namespace {

// MakeDirectory(40): entries 1-3 are the self entry, the parent entry and a
// subdirectory; files 4 to 40 of i x 100 bytes.
constexpr int Files40 = 37;
constexpr int64_t Bytes40 = 81400;

// The cells a tag change may touch: the two mark columns of the list rows and
// the tag totals.
void ExpectOnlyMarksAndTotalsChanged(const Console& before, const Console& after) {
    for (auto [row, column] : ChangedCells(before, after)) {
        const bool mark = row >= 7 && row <= 24 && (column == 2 || column == 3);
        const bool totals = row == 5 && column >= 59 && column <= 77;
        EXPECT_TRUE(mark || totals) << "row " << row << " column " << column;
    }
}

std::string TagTotals(const Console& console) { return console.RowBytes(5).substr(58, 19); }

TEST(ToggleTag, TagsAndUntagsAFileRedrawingOnlyItsMarkAndTheTotals) {
    TestProgram t;
    t.Load(MakeDirectory(40));
    t.PlaceCursor(22);
    const Console before = t.P.Screen;

    ToggleTag(t.P);
    EXPECT_EQ(t.P.Table[22].EntryFlags, 1);
    EXPECT_EQ(t.P.State.TaggedCount, 1);
    EXPECT_EQ(t.P.State.TaggedBytes, 2200);
    EXPECT_EQ(t.P.State.CursorIndex, 22);
    EXPECT_EQ(RowText(t.P.Screen, 10).substr(0, 17), "│→F0022.TXT;1");
    EXPECT_EQ(TagTotals(t.P.Screen), "     2200Byte     1");
    ExpectOnlyMarksAndTotalsChanged(before, t.P.Screen);
    EXPECT_TRUE(SameCells(t.P.Screen, t.FreshScreen()));

    ToggleTag(t.P);
    EXPECT_EQ(t.P.Table[22].EntryFlags, 0);
    EXPECT_EQ(t.P.State.TaggedCount, 0);
    EXPECT_EQ(t.P.State.TaggedBytes, 0);
    EXPECT_TRUE(SameCells(before, t.P.Screen));
}

TEST(ToggleTag, LeavesDirectoriesSelfAndParentUntouched) {
    for (int index : {1, 2, 3}) {
        TestProgram t;
        t.Load(MakeDirectory(40));
        t.PlaceCursor(index);
        const Console before = t.P.Screen;
        const ViewState view = View(t.P);
        ToggleTag(t.P);
        EXPECT_EQ(View(t.P), view) << index;
        EXPECT_TRUE(SameCells(before, t.P.Screen)) << index;
    }
}

struct SpaceCase {
    const char* Name;
    int Entries;
    int From;
    int16_t FlagsAfter;  // of the entry the cursor stood on
    int To;
};

void PrintTo(const SpaceCase& c, std::ostream* out) { *out << c.Name; }

const SpaceCase SpaceCases[] = {
    {"FileTaggedThenDown", 40, 4, 1, 5},        {"DirectoryOnlyDown", 40, 3, 2, 4},
    {"ParentOnlyDown", 40, 2, 10, 3},           {"LastEntryTaggedCursorStays", 40, 40, 1, 40},
    {"Row18TaggedThenNextPage", 40, 18, 1, 19},
};

class SpaceBar : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(SpaceBar, TogglesFilesAndMovesDown) {
    const SpaceCase& c = GetParam();
    TestProgram t;
    t.Load(MakeDirectory(c.Entries));
    t.PlaceCursor(c.From);
    ToggleTagAndAdvance(t.P);
    EXPECT_EQ(t.P.Table[c.From].EntryFlags, c.FlagsAfter);
    EXPECT_EQ(t.P.State.TaggedCount, c.FlagsAfter == 1 ? 1 : 0);
    EXPECT_EQ(t.P.State.TaggedBytes, c.FlagsAfter == 1 ? c.From * 100 : 0);
    EXPECT_EQ(t.P.State.CursorIndex, c.To);
    EXPECT_EQ(t.P.State.CursorIndex, (t.P.State.CurrentPage - 1) * PageRows + t.P.State.CursorRow);
    EXPECT_TRUE(SameCells(t.P.Screen, t.FreshScreen()));
}

INSTANTIATE_TEST_SUITE_P(Cases, SpaceBar, ::testing::ValuesIn(SpaceCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(TagAllOrNone, TagsEveryFileThenUntagsThemAll) {
    TestProgram t;
    t.Load(MakeDirectory(40));
    // Rows past the last entry keep an earlier, longer directory's tagged files.
    for (int i = 41; i <= 54; ++i) t.P.Table[i] = {1, "OLD.TXT;1", 5, 5, TestStamp};
    t.PlaceCursor(40);  // the partial last page: rows 11 to 24 hold no entry
    const Console before = t.P.Screen;

    TagAllOrNone(t.P);
    EXPECT_EQ(t.P.State.TaggedCount, Files40);
    EXPECT_EQ(t.P.State.TaggedBytes, Bytes40);
    for (int i = 1; i <= 40; ++i) {
        EXPECT_EQ(t.P.Table[i].EntryFlags, MakeDirectory(40)[i - 1].EntryFlags + (i > 3)) << i;
    }
    EXPECT_EQ(TagTotals(t.P.Screen), "    81400Byte    37");
    for (int row = 7; row <= 10; ++row) EXPECT_EQ(RowText(t.P.Screen, row).substr(0, 6), "│→");
    for (int row = 11; row <= 24; ++row) EXPECT_EQ(RowText(t.P.Screen, row), RowText(before, row));
    ExpectOnlyMarksAndTotalsChanged(before, t.P.Screen);
    EXPECT_TRUE(SameCells(t.P.Screen, t.FreshScreen()));

    TagAllOrNone(t.P);
    EXPECT_EQ(t.P.State.TaggedCount, 0);
    EXPECT_EQ(t.P.State.TaggedBytes, 0);
    EXPECT_EQ(View(t.P).Flags, [] {
        std::vector<int16_t> flags;
        for (const DirEntry& e : MakeDirectory(40)) flags.push_back(e.EntryFlags);
        return flags;
    }());
    EXPECT_TRUE(SameCells(before, t.P.Screen));
}

TEST(TagAllOrNone, WithSomeTagsUntagsAll) {
    TestProgram t;
    t.Load(MakeDirectory(40));
    t.PlaceCursor(7);
    ToggleTag(t.P);
    TagAllOrNone(t.P);
    EXPECT_EQ(t.P.State.TaggedCount, 0);
    EXPECT_EQ(t.P.State.TaggedBytes, 0);
    EXPECT_EQ(t.P.Table[7].EntryFlags, 0);
}

TEST(TagAllOrNone, DirectoryWithoutFilesKeepsZeroTotals) {
    TestProgram t;
    t.Load(MakeDirectory(3));
    for (auto operation : {TagAllOrNone, InvertTags}) {
        operation(t.P);
        EXPECT_EQ(t.P.State.TaggedCount, 0);
        EXPECT_EQ(t.P.State.TaggedBytes, 0);
        EXPECT_EQ(View(t.P).Flags, (std::vector<int16_t>{6, 10, 2}));
        EXPECT_EQ(TagTotals(t.P.Screen), "        0Byte     0");
    }
}

TEST(InvertTags, InvertsFilesOnlyAndTwiceRestores) {
    TestProgram t;
    t.Load(MakeDirectory(40));
    for (int index : {4, 7, 30}) {
        t.PlaceCursor(index);
        ToggleTag(t.P);
    }
    const ViewState tagged = View(t.P);
    const Console before = t.P.Screen;

    InvertTags(t.P);
    EXPECT_EQ(t.P.State.TaggedCount, Files40 - 3);
    EXPECT_EQ(t.P.State.TaggedBytes, Bytes40 - (400 + 700 + 3000));
    EXPECT_EQ(t.P.Table[30].EntryFlags, 0);
    EXPECT_EQ(t.P.Table[31].EntryFlags, 1);
    EXPECT_EQ(View(t.P).Flags.front(), 6);
    ExpectOnlyMarksAndTotalsChanged(before, t.P.Screen);
    EXPECT_TRUE(SameCells(t.P.Screen, t.FreshScreen()));

    InvertTags(t.P);
    EXPECT_EQ(View(t.P), tagged);
    EXPECT_TRUE(SameCells(before, t.P.Screen));
}

TEST(HomeKey, ShiftMakesItClearWhichInverts) {
    auto run = [](bool shift, void (*operation)(Program&)) {
        TestProgram t;
        t.Load(MakeDirectory(40));
        t.PlaceCursor(9);
        ToggleTag(t.P);
        t.Keys.SetShiftHeld(shift);
        operation(t.P);
        return std::pair{View(t.P), t.P.Screen};
    };
    const auto [homeShifted, homeShiftedScreen] = run(true, HomeKey);
    const auto [inverted, invertedScreen] = run(false, InvertTags);
    const auto [home, homeScreen] = run(false, HomeKey);
    const auto [none, noneScreen] = run(false, TagAllOrNone);
    EXPECT_EQ(homeShifted, inverted);
    EXPECT_TRUE(SameCells(homeShiftedScreen, invertedScreen));
    EXPECT_EQ(home, none);
    EXPECT_EQ(home.TaggedCount, 0);
    EXPECT_EQ(inverted.TaggedCount, Files40 - 1);
}

// A file in several extents is tagged as one, from whichever of its rows:
// every row carries the tag, the totals count the file once with all its
// bytes, and only the marks of its rows on the page shown are drawn.
TEST(TagAFileInSeveralExtents, TabAndSpaceTagEveryRowOfTheFileAndCountItOnce) {
    struct Case {
        int From;
        int First, Last;  // the rows of its file
        int64_t Bytes;
        bool Space;
    };
    const Case cases[] = {
        {4, 4, 6, SplitBytes, false},    {5, 4, 6, SplitBytes, false},
        {6, 4, 6, SplitBytes, true},     {17, 17, 20, AcrossBytes, false},
        {20, 17, 20, AcrossBytes, true}, {7, 7, 7, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.From);
        TestProgram t;
        t.Load(ExtentsDirectory());
        t.PlaceCursor(c.From);
        const Console before = t.P.Screen;
        const ViewState view = View(t.P);

        (c.Space ? ToggleTagAndAdvance : ToggleTag)(t.P);
        for (int i = 1; i <= 21; ++i) {
            EXPECT_EQ(IsTagged(t.P.Table[i]), i >= c.First && i <= c.Last) << i;
        }
        EXPECT_EQ(t.P.State.TaggedCount, 1);
        EXPECT_EQ(t.P.State.TaggedBytes, c.Bytes);
        EXPECT_TRUE(SameCells(t.P.Screen, t.FreshScreen()));
        if (!c.Space) ExpectOnlyMarksAndTotalsChanged(before, t.P.Screen);

        // Back from the same row: the whole file is untagged again.
        if (c.Space) t.PlaceCursor(c.From);
        ToggleTag(t.P);
        if (!c.Space) {
            EXPECT_EQ(View(t.P), view);
        }
        EXPECT_EQ(t.P.State.TaggedCount, 0);
        EXPECT_EQ(t.P.State.TaggedBytes, 0);
        EXPECT_TRUE(SameCells(t.P.Screen, t.FreshScreen()));
    }
}

TEST(TagAFileInSeveralExtents, SpaceOnTheNextRowOfATaggedFileUntagsIt) {
    TestProgram t;
    t.Load(ExtentsDirectory());
    t.PlaceCursor(4);
    ToggleTagAndAdvance(t.P);
    EXPECT_EQ(t.P.State.CursorIndex, 5);
    ToggleTagAndAdvance(t.P);
    EXPECT_EQ(t.P.State.CursorIndex, 6);
    EXPECT_EQ(t.P.State.TaggedCount, 0);
    EXPECT_EQ(t.P.State.TaggedBytes, 0);
    for (int i = 4; i <= 6; ++i) EXPECT_FALSE(IsTagged(t.P.Table[i])) << i;
}

TEST(TagAFileInSeveralExtents, HomeAndInvertCountEachFileOnce) {
    TestProgram t;
    t.Load(ExtentsDirectory());
    EXPECT_EQ(t.P.State.FileCount, ExtentsFiles);
    t.PlaceCursor(19);  // page 2, on the second page's rows of ACROSS.BIN

    TagAllOrNone(t.P);
    EXPECT_EQ(t.P.State.TaggedCount, ExtentsFiles);
    EXPECT_EQ(t.P.State.TaggedBytes, t.P.State.FileBytes);
    EXPECT_EQ(TagTotals(t.P.Screen), "    10414Byte    14");
    EXPECT_TRUE(SameCells(t.P.Screen, t.FreshScreen()));

    t.PlaceCursor(5);
    ToggleTag(t.P);  // SPLIT.BIN off
    InvertTags(t.P);
    EXPECT_EQ(t.P.State.TaggedCount, 1);
    EXPECT_EQ(t.P.State.TaggedBytes, SplitBytes);
    for (int i = 1; i <= 21; ++i) EXPECT_EQ(IsTagged(t.P.Table[i]), i >= 4 && i <= 6) << i;
    EXPECT_TRUE(SameCells(t.P.Screen, t.FreshScreen()));
}

}  // namespace
}  // namespace orblis::testing
