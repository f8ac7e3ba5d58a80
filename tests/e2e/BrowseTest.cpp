// Browsing with the keys a user types: the cursor bar and the pages over a
// root of 40 entries (three pages, the last of four), and the moves into
// directories three levels deep and back, each screen compared whole, text
// and colours.

#include <gtest/gtest.h>

#include "tests/e2e/BrowsingDisc.h"

namespace orblis::testing {
namespace {

using BrowseTest = BrowsingDisc;

// Where the cursor bar should be after a key.
struct CursorStep {
    const char* what;
    KeyPress key;
    int page;
    int row;
};

// Every step starts where the one before it ended; a key that must do
// nothing is followed by steps that would show it if it had.
TEST_F(BrowseTest, CursorAndPageKeysMoveTheBarAndThePageIndicator) {
    const CursorStep steps[] = {
        {"up on the first entry", Key::Up, 1, 1},
        {"down", Key::Down, 1, 2},
        {"shifted down is down", {Key::Down, true}, 1, 3},
        {"up", Key::Up, 1, 2},
        {"roll up (Page Down)", Key::PageDown, 2, 1},
        {"period: page bottom", ".", 2, 18},
        {"down on row 18: next page", Key::Down, 3, 1},
        {"period on the partial last page", ".", 3, 4},
        {"down on the last entry", Key::Down, 3, 4},
        {"roll up on the last page", Key::PageDown, 3, 4},
        {"right on the last page", Key::Right, 3, 4},
        {"equals sign without Shift", "=", 3, 4},
        {"roll down (Page Up)", Key::PageUp, 2, 1},
        {"Ctrl+R", "\x12", 1, 1},
        {"roll down on page 1", Key::PageUp, 1, 1},
        {"Ctrl+R on page 1", "\x12", 1, 1},
        {"Ctrl+C", "\x03", 2, 1},
        {"right", Key::Right, 3, 1},
        {"left", Key::Left, 2, 1},
        {"semicolon: page bottom", ";", 2, 18},
        {"kana ﾈ: page top", "ﾈ", 2, 1},
        {"kana ﾙ: page bottom", "ﾙ", 2, 18},
        {"comma: page top", ",", 2, 1},
        {"kana ﾚ: page bottom", "ﾚ", 2, 18},
        {"minus: page top", "-", 2, 1},
        {"plus: page bottom", "+", 2, 18},
        {"kana ﾎ: page top", "ﾎ", 2, 1},
        {"comma on row 1", ",", 2, 1},
        {"greater-than: last entry", ">", 3, 4},
        {"kana ﾎ on the last page", "ﾎ", 3, 1},
        {"up on row 1 of page 3", Key::Up, 2, 18},
        {"less-than: first entry", "<", 1, 1},
        {"kana ｡: last entry", "｡", 3, 4},
        {"kana ､: first entry", "､", 1, 1},
        {"plus on page 1", "+", 1, 18},
        {"greater-than from row 18 of page 1", ">", 3, 4},
        {"greater-than on the last page: page bottom", ">", 3, 4},
        {"up", Key::Up, 3, 3},
        {"less-than from row 3 of page 3", "<", 1, 1},
        {"less-than on page 1: page top", "<", 1, 1},
        {"shifted roll up", {Key::PageDown, true}, 2, 1},
        {"down", Key::Down, 2, 2},
    };
    auto session = StartBrowsing();
    ASSERT_TRUE(WaitShows(*session, ScreenOf("")));
    for (const CursorStep& step : steps) {
        SCOPED_TRACE(step.what);
        Press(*session, step.key);
        ASSERT_TRUE(WaitShows(*session, ScreenOf("", step.page, step.row)));
        ASSERT_TRUE(session->Running()) << "a browsing key ended the program";
    }

    // Previous page from row 10 lands on row 1, not row 10.
    for (int i = 0; i < 8; ++i) {
        session->SendKey(Key::Down);
    }
    ASSERT_TRUE(WaitShows(*session, ScreenOf("", 2, 10)));
    session->SendKey(Key::Left);
    ASSERT_TRUE(WaitShows(*session, ScreenOf("", 1, 1)));
}

// Keys that mean nothing to the browser, typed on row 5 of page 2: not one of
// them may move the bar, page, tag or leave; the Down that follows them shows
// where the bar really is.
TEST_F(BrowseTest, KeysOutsideTheTableDoNothing) {
    const KeyPress ignored[] = {
        Key::F1,
        Key::F2,
        Key::F4,
        Key::F5,
        Key::F10,
        {Key::F1, true},
        {Key::F3, true},
        Key::Insert,
        Key::Delete,
        Key::End,
        "=",
        "x",
        "漢",
        "ｙ",
        "\x01",
        "\x7e",
        {Key::End, true},
        "\x1a\x1a",
        {Key::Home, true},
        {Key::Home, true},
    };
    auto session = StartBrowsing();
    session->SendKey(Key::PageDown);
    for (int i = 0; i < 4; ++i) {
        session->SendKey(Key::Down);
    }
    ASSERT_TRUE(WaitShows(*session, ScreenOf("", 2, 5)));
    for (const KeyPress& key : ignored) {
        Press(*session, key);
    }
    session->SendKey(Key::Down);
    EXPECT_TRUE(WaitShows(*session, ScreenOf("", 2, 6)));
    EXPECT_TRUE(session->Running());
}

TEST_F(BrowseTest, ReturnEntersBackspaceLeavesAndThePathFieldFollows) {
    auto session = StartBrowsing();
    // Return on the self entry and on the parent entry of the root, and BS in
    // the root, do nothing; the Down after each shows it.
    session->SendKeys(keys::Enter);
    session->SendKey(Key::Down);
    ASSERT_TRUE(WaitShows(*session, ScreenOf("", 1, 2)));
    session->SendKeys(keys::Enter);
    session->SendKeys(keys::Backspace);
    session->SendKey(Key::Down);
    ASSERT_TRUE(WaitShows(*session, ScreenOf("", 1, 3)));

    // Down to A's row and in; then B (row 3 of A) and C (row 3 of B).
    session->SendKeys(keys::Enter);
    ASSERT_TRUE(WaitShows(*session, ScreenOf("AA")));
    const std::pair<const char*, const char*> descents[] = {{"AA", "AA/BB"}, {"AA/BB", "AA/BB/CC"}};
    for (const auto& [from, to] : descents) {
        SCOPED_TRACE(to);
        session->SendKey(Key::Down);
        session->SendKey(Key::Down);
        ASSERT_TRUE(WaitShows(*session, ScreenOf(from, 1, 3)));
        session->SendKeys(keys::Enter);
        ASSERT_TRUE(WaitShows(*session, ScreenOf(to)));
    }
    EXPECT_TRUE(ScreenRowsAre(
        *session,
        {
            "│ BROWSE_TEST                                            │        6Byte     1個│",
            "├─パス───────────────────────────────────────────────────┼─タグ────────────────┤",
            "│ :\\AA\\BB\\CC\\                                            │        0Byte     0個│",
        },
        3));

    // Return on the file DEEP.TXT does nothing.
    session->SendKey(Key::Down);
    session->SendKey(Key::Down);
    session->SendKeys(keys::Enter);
    session->SendKey(Key::Up);
    ASSERT_TRUE(WaitShows(*session, ScreenOf("AA/BB/CC", 1, 2)));
    // Return on the parent entry goes up to B.
    session->SendKeys(keys::Enter);
    ASSERT_TRUE(WaitShows(*session, ScreenOf("AA/BB")));
    session->SendKey(Key::Down);
    session->SendKey(Key::Down);
    session->SendKeys(keys::Enter);
    ASSERT_TRUE(WaitShows(*session, ScreenOf("AA/BB/CC")));

    // Three BS, from whatever row the cursor is on, lead to the root.
    session->SendKey(Key::Down);
    session->SendKey(Key::Down);
    ASSERT_TRUE(WaitShows(*session, ScreenOf("AA/BB/CC", 1, 3)));
    for (const char* directory : {"AA/BB", "AA", ""}) {
        SCOPED_TRACE(directory);
        session->SendKeys(keys::Backspace);
        ASSERT_TRUE(WaitShows(*session, ScreenOf(directory)));
        session->SendKey(Key::Down);
        ASSERT_TRUE(WaitShows(*session, ScreenOf(directory, 1, 2)));
    }
    // A fourth does nothing.
    session->SendKeys(keys::Backspace);
    session->SendKey(Key::Down);
    EXPECT_TRUE(WaitShows(*session, ScreenOf("", 1, 3)));
}

// The yen key in all its forms reads the disc again from the root, from a
// subdirectory and from the root itself, on any page.
TEST_F(BrowseTest, TheYenKeyGoesBackToTheRoot) {
    struct RootKey {
        const char* what;
        const char* bytes;
    } rootKeys[] = {
        {"backslash", "\\"},
        {"yen sign", "¥"},
        {"vertical bar (Shift)", "|"},
        {"kana ｰ", "ｰ"},
    };
    auto session = StartBrowsing();
    for (const RootKey& key : rootKeys) {
        SCOPED_TRACE(key.what);
        session->SendKeys("<");
        session->SendKey(Key::Down);
        session->SendKey(Key::Down);
        session->SendKeys(keys::Enter);
        session->SendKey(Key::Down);
        session->SendKey(Key::Down);
        session->SendKeys(keys::Enter);
        ASSERT_TRUE(WaitShows(*session, ScreenOf("AA/BB")));
        session->SendKeys(key.bytes);
        ASSERT_TRUE(WaitShows(*session, ScreenOf("")));

        // From page 3 of the root: back to page 1, row 1.
        session->SendKeys(">");
        ASSERT_TRUE(WaitShows(*session, ScreenOf("", 3, 4)));
        session->SendKeys(key.bytes);
        ASSERT_TRUE(WaitShows(*session, ScreenOf("")));
    }
}

}  // namespace
}  // namespace orblis::testing
