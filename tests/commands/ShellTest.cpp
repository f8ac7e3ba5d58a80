#include <gtest/gtest.h>

#include "browser/Tagging.h"
#include "commands/Shell.h"
#include "tests/browser/TestProgram.h"
#include "tests/fixtures/ScreenText.h"

namespace orblis::testing {
namespace {

TEST(CommandShell, ComesBackToTheSameDirectoryPageCursorAndTags) {
    TestProgram t;
    t.P.State.CurrentPath = ":\\SUB\\";
    t.Load(MakeDirectory(40));
    for (int i : {4, 25}) {
        t.PlaceCursor(i);
        ToggleTag(t.P);
    }
    t.PlaceCursor(23);
    t.Files.ClearLog();
    const Console before = t.P.Screen;
    const ViewState view = View(t.P);
    bool inside = false;
    t.Reader.OnInteractive = [&] {
        const Console& screen = t.P.Screen;
        EXPECT_EQ(RowText(screen, 1), "ORBLISに戻るにはEXITと入力してください。");
        EXPECT_EQ(ColourRow(screen, 1).substr(0, 40), std::string(40, '7'));
        for (int row = 2; row <= 25; ++row) EXPECT_EQ(RowText(screen, row), "") << row;
        EXPECT_EQ(screen.CursorRow(), 2);
        EXPECT_EQ(screen.CursorColumn(), 1);
        inside = true;
    };

    CommandShell(t.P);

    EXPECT_TRUE(inside);
    EXPECT_EQ(t.Reader.InteractiveRuns(), 1);
    EXPECT_EQ(View(t.P), view);
    EXPECT_EQ(t.P.State.CurrentPath, ":\\SUB\\");
    EXPECT_TRUE(SameCells(before, t.P.Screen));
    // Nothing is read from the disc and no work file is touched.
    EXPECT_EQ(t.Reader.Runs(), 0);
    EXPECT_TRUE(t.Files.Log().empty());
}

// The run goes on where it was: the whole screen as before, and on the bottom
// row why the shell did not start.
TEST(CommandShell, AShellThatCannotStartLeavesTheBrowserAsItWasWithTheReason) {
    TestProgram t;
    t.Load(MakeDirectory(40));
    t.PlaceCursor(23);
    const Console before = t.P.Screen;
    const ViewState view = View(t.P);
    const Bytes reason = "orblis: cannot run /no/such/shell: No such file or directory";
    t.Reader.InteractiveFailure = reason;

    CommandShell(t.P);

    EXPECT_EQ(t.Reader.InteractiveRuns(), 1);
    EXPECT_EQ(View(t.P), view);
    EXPECT_EQ(t.P.Screen.RowBytes(25).substr(3, reason.size()), reason);
    EXPECT_EQ(ChangedRows(before, t.P.Screen), std::set<int>{25});
    EXPECT_EQ(t.Reader.Runs(), 0);
}

}  // namespace
}  // namespace orblis::testing
