// Tagging with the keys a user types: one file at a time, all at once, by
// inverting, across pages; the marks, the tag totals and the cursor bar
// compared whole after every key; and no tag surviving a change of directory.

#include <gtest/gtest.h>

#include "tests/e2e/BrowsingDisc.h"

namespace orblis::testing {
namespace {

using TagTest = BrowsingDisc;

// Table rows of the root's files: F01.TXT is row 4, F37.TXT (empty) row 40.
std::set<int> AllFiles() {
    std::set<int> rows;
    for (int row = 4; row <= RootEntries; ++row) {
        rows.insert(row);
    }
    return rows;
}

std::set<int> AllFilesBut(std::initializer_list<int> untagged) {
    std::set<int> rows = AllFiles();
    for (int row : untagged) {
        rows.erase(row);
    }
    return rows;
}

struct TagStep {
    const char* what;
    KeyPress key;
    int page;
    int row;
    std::set<int> tagged;
};

// Every step starts where the one before it ended.
TEST_F(TagTest, TagKeysChangeTheMarksAndTheTotals) {
    const TagStep steps[] = {
        {"Tab on the self entry", keys::Tab, 1, 1, {}},
        {"Shift+Tab on the self entry", {Key::Tab, true}, 1, 1, {}},
        {"down", Key::Down, 1, 2, {}},
        {"Tab on the parent entry", keys::Tab, 1, 2, {}},
        {"down", Key::Down, 1, 3, {}},
        {"Tab on a directory", keys::Tab, 1, 3, {}},
        {"space on a directory only moves", keys::Space, 1, 4, {}},
        {"Tab on a file tags it in place", keys::Tab, 1, 4, {4}},
        {"Tab again untags it", keys::Tab, 1, 4, {}},
        {"Shift+Tab is Tab", {Key::Tab, true}, 1, 4, {4}},
        {"space untags and moves on", keys::Space, 1, 5, {}},
        {"space tags and moves on", keys::Space, 1, 6, {5}},
        {"space", keys::Space, 1, 7, {5, 6}},
        {"home with tags untags all", Key::Home, 1, 7, {}},
        {"home without tags tags every file", Key::Home, 1, 7, AllFiles()},
        {"home again", Key::Home, 1, 7, {}},
        {"up", Key::Up, 1, 6, {}},
        {"up", Key::Up, 1, 5, {}},
        {"space", keys::Space, 1, 6, {5}},
        {"space", keys::Space, 1, 7, {5, 6}},
        {"Ctrl+Z inverts", "\x1a", 1, 7, AllFilesBut({5, 6})},
        {"Shift+Home (clear) inverts back", {Key::Home, true}, 1, 7, {5, 6}},
        {"Ctrl+Z twice restores", "\x1a\x1a", 1, 7, {5, 6}},
        {"roll up: the tags stay behind on page 1", Key::PageDown, 2, 1, {5, 6}},
        {"space on page 2", keys::Space, 2, 2, {5, 6, 19}},
        {"last entry", ">", 3, 4, {5, 6, 19}},
        {"space on the last entry (an empty file) stays", keys::Space, 3, 4, {5, 6, 19, 40}},
        {"space on it again", keys::Space, 3, 4, {5, 6, 19}},
        {"home on the partial last page", Key::Home, 3, 4, {}},
        {"home again", Key::Home, 3, 4, AllFiles()},
        {"Shift+Home", {Key::Home, true}, 3, 4, {}},
        {"Ctrl+Z", "\x1a", 3, 4, AllFiles()},
        {"first entry", "<", 1, 1, AllFiles()},
        {"down", Key::Down, 1, 2, AllFiles()},
        {"down", Key::Down, 1, 3, AllFiles()},
        {"down to F01.TXT", Key::Down, 1, 4, AllFiles()},
        {"Return on a tagged file", keys::Enter, 1, 4, AllFiles()},
        {"Tab after it", keys::Tab, 1, 4, AllFilesBut({4})},
    };
    auto session = StartBrowsing();
    ASSERT_TRUE(WaitShows(*session, ScreenOf("")));
    for (const TagStep& step : steps) {
        SCOPED_TRACE(step.what);
        Press(*session, step.key);
        ASSERT_TRUE(WaitShows(*session, ScreenOf("", step.page, step.row, step.tagged)));
    }
}

TEST_F(TagTest, EveryChangeOfDirectoryDropsTheTags) {
    auto session = StartBrowsing();
    session->SendKey(Key::Home);
    session->SendKey(Key::Down);
    session->SendKey(Key::Down);
    ASSERT_TRUE(WaitShows(*session, ScreenOf("", 1, 3, AllFiles())));

    // Into AA, tag ONE.TXT there, back with BS: nothing tagged in the root.
    session->SendKeys(keys::Enter);
    ASSERT_TRUE(WaitShows(*session, ScreenOf("AA")));
    for (int i = 0; i < 3; ++i) {
        session->SendKey(Key::Down);
    }
    session->SendKeys(keys::Tab);
    ASSERT_TRUE(WaitShows(*session, ScreenOf("AA", 1, 4, {4})));
    session->SendKeys(keys::Backspace);
    ASSERT_TRUE(WaitShows(*session, ScreenOf("")));

    // And nothing in AA when it is entered again.
    session->SendKey(Key::Down);
    session->SendKey(Key::Down);
    session->SendKeys(keys::Enter);
    ASSERT_TRUE(WaitShows(*session, ScreenOf("AA")));

    // Reading the root again drops the root's tags too.
    session->SendKeys(keys::Backspace);
    ASSERT_TRUE(WaitShows(*session, ScreenOf("")));
    session->SendKeys(">");
    session->SendKey(Key::Home);
    ASSERT_TRUE(WaitShows(*session, ScreenOf("", 3, 4, AllFiles())));
    session->SendKeys("\\");
    EXPECT_TRUE(WaitShows(*session, ScreenOf("")));
}

}  // namespace
}  // namespace orblis::testing
