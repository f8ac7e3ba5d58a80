// The terminal harness, proved against small programs whose output is known
// byte for byte, before it is trusted to judge ORBLIS.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/e2e/ScreenSession.h"

namespace orblis::testing {
namespace {

SessionOptions Shell(const std::string& script, int rows = 25, int cols = 80) {
    SessionOptions options;
    options.Argv = {"/bin/sh", "-c", script};
    options.Rows = rows;
    options.Cols = cols;
    return options;
}

TEST(ScreenSessionTest, ReadsTextColoursWidthsAndCursorBack) {
    ScreenSession session(Shell(
        "printf '\\033[2J\\033[1;1H\\033[36mAB\\033[0m \\033[7;32mX\\033[0m\\033[42;30mY\\033[0m"
        "\\033[3;5H頁─→|\\033[1;33mZ\\033[0m\\033[5;10Hend'; exec sleep 30"));
    ASSERT_TRUE(session.WaitForText(5, "end")) << session.Dump();
    ASSERT_TRUE(session.WaitStable()) << session.Dump();

    EXPECT_EQ(session.Row(1, true), "AB XY");
    EXPECT_EQ(session.Row(1).size(), 80u);
    EXPECT_EQ(session.Row(3, true), "    頁─→|Z");
    EXPECT_EQ(session.ColourRow(1, 1, 5), "337AA");
    EXPECT_EQ(session.ColourRow(3, 10, 10), "6");  // bright yellow counts as yellow

    const ScreenCell cyan = session.Cell(1, 1);
    EXPECT_EQ(cyan.Text, "A");
    EXPECT_EQ(cyan.Foreground, 6);
    EXPECT_EQ(cyan.Background, -1);
    EXPECT_FALSE(cyan.Reverse);
    const ScreenCell reversed = session.Cell(1, 4);
    EXPECT_TRUE(reversed.Reverse);
    EXPECT_EQ(reversed.Foreground, 2);
    const ScreenCell wide = session.Cell(3, 5);
    EXPECT_EQ(wide.Text, "頁");
    EXPECT_EQ(wide.Width, 2);
    EXPECT_EQ(session.Cell(3, 6).Width, 0);
    EXPECT_EQ(session.Cell(3, 7).Text, "─");
    EXPECT_EQ(session.Cell(3, 7).Width, 1);
    EXPECT_EQ(session.Cursor(), std::make_pair(5, 13));
    EXPECT_NE(session.RawOutput().find("\x1b[7;32mX"), std::string::npos);
}

TEST(ScreenSessionTest, FollowsTheAlternateScreenAndReportsTheExitStatus) {
    ScreenSession session(
        Shell("printf 'before\\r\\n\\033[?1049h\\033[Hon the alternate screen'; read line;"
              "printf '\\033[?1049lafter\\r\\n'; exit 3"));
    ASSERT_TRUE(session.WaitForText(1, "on the alternate screen")) << session.Dump();
    EXPECT_TRUE(session.AlternateScreen());
    session.SendKeys("\r");
    EXPECT_EQ(session.WaitExit(), 3) << session.Dump();
    EXPECT_FALSE(session.AlternateScreen());
    EXPECT_TRUE(ScreenRowsAre(session, {"before", "after", ""}));
}

// What the program reads for each key, as od shows it; keypad mode (ESC [ ? 1 h,
// which curses sends with keypad on) turns the cursor keys into ESC O A.
// A script that says "ready", reads count bytes in raw mode and shows them
// in hex on row 2.
std::string ReadBytesScript(int count, bool keypadMode) {
    return std::string("stty raw -echo; ") + (keypadMode ? "printf '\\033[?1h\\033='; " : "") +
           "printf 'ready\\r\\n'; x=$(dd bs=1 count=" + std::to_string(count) +
           " 2>/dev/null | od -An -tx1); stty sane; echo \"$x\"";
}

TEST(ScreenSessionTest, EncodesNamedKeysAsAnXtermDoes) {
    struct Case {
        bool keypadMode;
        Key key;
        bool shift;
        const char* bytes;
    } cases[] = {
        {false, Key::Up, false, "1b 5b 41"},
        {true, Key::Up, false, "1b 4f 41"},
        {true, Key::Down, false, "1b 4f 42"},
        {true, Key::PageUp, false, "1b 5b 35 7e"},
        {true, Key::PageDown, false, "1b 5b 36 7e"},
        {true, Key::Home, false, "1b 4f 48"},
        {true, Key::Home, true, "1b 5b 31 3b 32 48"},
        {true, Key::F3, false, "1b 4f 52"},
        {true, Key::Enter, false, "0d"},
        {true, Key::Backspace, false, "7f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ScreenSession session(
            Shell(ReadBytesScript(int(std::strlen(c.bytes) + 1) / 3, c.keypadMode)));
        ASSERT_TRUE(session.WaitForText(1, "ready")) << session.Dump();
        session.SendKey(c.key, c.shift);
        ASSERT_EQ(session.WaitExit(), 0) << session.Dump();
        EXPECT_EQ(session.Row(2, true), std::string(" ") + c.bytes);
    }
}

TEST(ScreenSessionTest, SendsPlainBytesAndControlLetters) {
    ScreenSession session(Shell(ReadBytesScript(5, false)));
    ASSERT_TRUE(session.WaitForText(1, "ready")) << session.Dump();
    session.SendKeys(keys::Ctrl('c') + keys::Utf8(U'\uFF80') + "q");
    ASSERT_EQ(session.WaitExit(), 0) << session.Dump();
    EXPECT_EQ(session.Row(2, true), " 03 ef be 80 71");
}

TEST(ScreenSessionTest, ResizeReachesTheProgramAndTheEmulator) {
    ScreenSession session(
        Shell("trap 'stty size' WINCH; echo ready; while :; do sleep 0.05; done", 24, 79));
    ASSERT_TRUE(session.WaitForText(1, "ready")) << session.Dump();
    session.Resize(30, 100);
    EXPECT_TRUE(session.WaitForTextAnywhere("30 100")) << session.Dump();
    EXPECT_EQ(session.Rows(), 30);
    EXPECT_EQ(session.Row(30).size(), 100u);
}

TEST(ScreenSessionTest, ReportsAScreenThatDiffersRowByRow) {
    ScreenSession session(Shell("printf 'one\\r\\ntwo\\r\\n'"));
    ASSERT_EQ(session.WaitExit(), 0);
    EXPECT_TRUE(ScreenRowsAre(session, {"one", "two"}));
    const auto result = ScreenRowsAre(session, {"one", "three"});
    EXPECT_FALSE(result);
    EXPECT_NE(
        std::string(result.message()).find("row 2\n  expected: \"three\"\n  seen:     \"two\""),
        std::string::npos)
        << result.message();
}

}  // namespace
}  // namespace orblis::testing
