// The terminal's size: at 80x25 or more the whole screen; at 80x24 (the size
// most terminals open at) the screen without its first row, the key help and
// the title, every key and message as at 25 rows; smaller, one notice, and
// the screen comes back whole, with the state it had, as soon as the
// terminal is large enough.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/e2e/OrblisRun.h"

namespace orblis::testing {
namespace {

using TerminalSizeTest = OrblisRun;

constexpr const char* Notice = "ORBLIS needs a terminal of at least 80x24";

TEST_F(TerminalSizeTest, TooSmallAtStartShowsTheNoticeUntilTheTerminalGrows) {
    const FinishedScreen expected = MakeSampleDisc();
    auto session = StartOrblis(23, 79);
    ASSERT_TRUE(session->WaitForText(1, Notice)) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    EXPECT_EQ(session->Row(1, true),
              "ORBLIS needs a terminal of at least 80x24 (this one is 79x23). Ctrl+\\ quits.");
    for (int row = 2; row <= 23; ++row) {
        EXPECT_EQ(session->Row(row, true), "") << session->Dump();
    }

    // One row short of the screen: all of it but the help line.
    session->Resize(24, 80);
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    EXPECT_TRUE(ShowsScreen(*session, expected));
    EXPECT_EQ(session->Row(1).rfind("╭─ボリュームラベル", 0), 0u) << session->Dump();

    session->Resize(25, 80);
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    EXPECT_TRUE(ShowsScreen(*session, expected));
}

TEST_F(TerminalSizeTest, ShrinkingAndGrowingKeepsThePlaceAndDrawsInTheTopLeftCorner) {
    FinishedScreen expected = MakeSampleDisc();
    auto session = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    session->SendKey(Key::Down);
    session->SendKeys(keys::Tab);  // no tag on a directory: nothing changes
    expected.CursorRow = 2;
    ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) {
        return s.Cell(8, 4).ColourCode() == 11;
    })) << session->Dump();

    struct Size {
        int rows, cols;
    } sizes[] = {{23, 80}, {24, 79}, {10, 40}, {24, 80}, {24, 120}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.cols));
        session->Resize(size.rows, size.cols);
        if (size.rows >= 24 && size.cols >= 80) {
            ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
            EXPECT_TRUE(ShowsScreen(*session, expected));
        } else {
            // A terminal narrower than the notice shows what fits of it.
            ASSERT_TRUE(session->WaitForText(1, "ORBLIS needs a terminal")) << session->Dump();
        }
        session->Resize(25, 80);
        ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
        EXPECT_TRUE(ShowsScreen(*session, expected));
    }

    session->Resize(30, 100);
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    EXPECT_TRUE(ShowsScreen(*session, expected));
    for (int row = 1; row <= 30; ++row) {
        const std::string outside = row <= 25 ? session->Text(row, 81, 100) : session->Row(row);
        EXPECT_EQ(outside.find_first_not_of(' '), std::string::npos)
            << "row " << row << " outside the screen: \"" << outside << "\"\n"
            << session->Dump();
    }

    // Keys act on the state the screen was drawn from.
    session->SendKey(Key::Down);
    expected.CursorRow = 3;
    ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) {
        return s.Cell(9, 4).ColourCode() == 11;
    })) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    EXPECT_TRUE(ShowsScreen(*session, expected));
}

// Whether the terminal of 24 rows shows rows 2 to 25 of the one of 25, cell
// for cell and colour for colour, its cursor one row higher (on row 1 when
// that one's stands on row 1).
::testing::AssertionResult ShowsTheRowsBelowTheHelpLine(const ScreenSession& low,
                                                        const ScreenSession& full) {
    std::string differences;
    for (int row = 1; row <= 24; ++row) {
        if (low.Row(row) != full.Row(row + 1) ||
            low.ColourRow(row, 1, 80) != full.ColourRow(row + 1, 1, 80)) {
            differences += "row " + std::to_string(row) + ": \"" + low.Row(row) + "\" " +
                           low.ColourRow(row, 1, 80) + "\n  at 25 rows: \"" + full.Row(row + 1) +
                           "\" " + full.ColourRow(row + 1, 1, 80) + "\n";
        }
    }
    const auto [row, column] = full.Cursor();
    if (low.Cursor() != std::pair(std::max(row - 1, 1), column)) {
        differences += "the cursor\n";
    }
    if (differences.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences << low.Dump() << full.Dump();
}

// The same keys at 80x25 and at 80x24, each run in a directory of its own:
// after every step the terminal of 24 rows shows what the other shows below
// its help line, messages, question and failure line included.
TEST_F(TerminalSizeTest, At80x24EveryKeyAndMessageIsAsAt25Rows) {
    MakeSampleDisc();
    const std::filesystem::path lowWork = dir.MakeDir("low");
    // A directory where a copy would go makes that copy fail.
    for (const auto& where : {work, lowWork}) {
        std::filesystem::create_directory(where / "TRACK02.DAT");
    }
    auto full = StartOrblis(25, 80);
    SessionOptions options;
    options.Argv = {ORBLIS_BINARY, image.string()};
    options.Rows = 24;
    options.WorkingDirectory = lowWork;
    options.Environment["SHELL"] = "/bin/sh";
    options.Unset = {"KELVAR_DISC"};
    ScreenSession low(options);
    ASSERT_TRUE(WaitForBrowsingScreen(*full)) << full->Dump();
    ASSERT_TRUE(WaitForBrowsingScreen(low)) << low.Dump();
    ASSERT_TRUE(ShowsTheRowsBelowTheHelpLine(low, *full));

    const auto cursorOn = [](int row) {
        return [row](const ScreenSession& s) { return s.Cell(row + 6, 4).ColourCode() >= 8; };
    };
    const auto rowHas = [](int row, std::string text) {
        return [row, text](const ScreenSession& s) {
            return s.Row(row).find(text) != std::string::npos;
        };
    };
    const struct Step {
        const char* Keys;
        std::function<bool(const ScreenSession&)> Done;  // on the terminal of 25 rows
    } steps[] = {
        {"\x1b[B\x1b[B", cursorOn(3)},
        {"\r", rowHas(5, ":\\DATA\\")},
        {"\x1b[B\x1b[B\t", rowHas(9, "→")},
        {"\x1b[B\t\x1b[B\t", rowHas(11, "→")},
        {"c", rowHas(25, "kelvar: TRACK02.DAT;1: Is a directory")},
        {"o\x1b[A", cursorOn(4)},
        {"\x7f", rowHas(5, ":\\ ")},
        {"\x1b", rowHas(25, "終了しますか？(y/n)")},
        {"n\x1b[B", cursorOn(2)},
        {"\\", cursorOn(1)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::PrintToString(std::string(step.Keys)));
        full->SendKeys(step.Keys);
        low.SendKeys(step.Keys);
        ASSERT_TRUE(full->WaitFor(step.Done) && full->WaitStable()) << full->Dump();
        low.WaitFor(
            [&](const ScreenSession& s) { return bool(ShowsTheRowsBelowTheHelpLine(s, *full)); });
        ASSERT_TRUE(low.WaitStable());
        EXPECT_TRUE(ShowsTheRowsBelowTheHelpLine(low, *full));
    }

    // Both copied what they could, the same.
    EXPECT_EQ(ReadFile(lowWork / "TRACK01.DAT"), "track 1\r\n");
    EXPECT_EQ(ReadFile(lowWork / "TRACK03.DAT"), ReadFile(work / "TRACK03.DAT"));
    EXPECT_EQ(ReadFile(lowWork / "kelvar.lst"), ReadFile(work / "kelvar.lst"));
    // Quit leaves the same last lines on the normal screen.
    low.SendKeys("q");
    EXPECT_EQ(low.WaitExit(), 0);
    EXPECT_TRUE(ScreenRowsAre(low, {"ORBLIS Ver1.00", "終了しました。", ""}));
    full->SendKeys("q");
    EXPECT_EQ(full->WaitExit(), 0);
}

// Inside tmux the notice tells of the status line only when turning it off
// would give the row that is missing: not when it is off already, nor when
// rows are missing even without it.
TEST_F(TerminalSizeTest, TheTmuxHintComesOnlyWhenTheStatusLineStandsInTheWay) {
    MakeSampleDisc();
    const std::string socket = (dir / "tmux").string();
    const auto tmux = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"tmux", "-S", socket, "-f", "/dev/null"});
        return RunProgram(arguments);
    };
    ASSERT_EQ(tmux({"new-session", "-d", "sleep 60"}).Status, 0);
    struct Server {
        std::function<void()> End;
        ~Server() { End(); }
    } server{[&] { tmux({"kill-server"}); }};
    const std::string hint =
        "The tmux status line takes a row: \"tmux set status off\" gives it back.";
    const struct {
        const char* Status;
        int Rows;
        bool Hint;
    } cases[] = {{"on", 23, true}, {"off", 23, false}, {"on", 22, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("status ") + c.Status + ", " + std::to_string(c.Rows) + " rows");
        ASSERT_EQ(tmux({"set-option", "-g", "status", c.Status}).Status, 0);
        auto session =
            StartOrblis(c.Rows, 80, {{"TERM", "tmux-256color"}, {"TMUX", socket + ",1,0"}});
        ASSERT_TRUE(session->WaitForText(1, Notice)) << session->Dump();
        ASSERT_TRUE(session->WaitStable());
        EXPECT_EQ(session->Row(2, true), c.Hint ? hint : "") << session->Dump();
        session->SendKeys(keys::Ctrl('\\'));
        EXPECT_EQ(session->WaitExit(), 0);
    }
}

}  // namespace
}  // namespace orblis::testing
