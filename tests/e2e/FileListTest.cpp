// The file list with O: the lines appended to kelvar.lst byte for byte, where
// they start in a list that carries a DOS end-of-text byte, nothing written
// for a directory, and the list copying the files when handed to the reader.

#include <gtest/gtest.h>

#include "tests/e2e/BrowsingDisc.h"

namespace orblis::testing {
namespace {

using FileListTest = BrowsingDisc;

constexpr const char* ListFile = "kelvar.lst";

// Writes the list with key and shows that it is over and changed nothing on
// the screen: a Down moves the bar (to moved), an Up gives the screen as it
// was, the bottom bar without the message.
::testing::AssertionResult ListAndComeBack(ScreenSession& session, const std::string& key,
                                           const FinishedScreen& before,
                                           const FinishedScreen& moved) {
    session.SendKeys(key);
    session.SendKey(Key::Down);
    if (auto shown = WaitShows(session, moved); !shown) {
        return shown << "\n(after the file list and a Down)";
    }
    session.SendKey(Key::Up);
    return WaitShows(session, before);
}

TEST_F(FileListTest, EachUseAppendsTheLinesOfTheTaggedFiles) {
    // F03.TXT and F05.TXT on page 1, F37.TXT (empty) on page 3; the cursor on
    // the untagged F36.TXT.
    const std::set<int> tagged = {6, 8, 40};
    auto session = StartBrowsing();
    session->SendKey(Key::Down);
    session->SendKey(Key::Down);
    session->SendKey(Key::Home);
    session->SendKey(Key::Home);  // all tagged, then none again
    for (int i = 0; i < 3; ++i) {
        session->SendKey(Key::Down);
    }
    session->SendKeys(keys::Tab);
    session->SendKey(Key::Down);
    session->SendKey(Key::Down);
    session->SendKeys(keys::Tab);
    session->SendKeys(">");
    session->SendKeys(keys::Tab);
    session->SendKey(Key::Up);
    const FinishedScreen before = ScreenOf("", 3, 3, tagged);
    ASSERT_TRUE(WaitShows(*session, before));
    const std::string jobFile = ReadFile(work / "orblis$.tmp");

    const std::string lines = JobLineOf(Entry(6)) + JobLineOf(Entry(8)) + JobLineOf(Entry(40));
    EXPECT_EQ(lines, " 1   " + std::to_string(Entry(6).Extent * 2048) +
                         "   39  F03.TXT;1\r\n"
                         " 1   " +
                         std::to_string(Entry(8).Extent * 2048) +
                         "   70000  F05.TXT;1\r\n"
                         " 1   " +
                         std::to_string(Entry(40).Extent * 2048) + "   0  F37.TXT;1\r\n");
    ASSERT_TRUE(ListAndComeBack(*session, "o", before, ScreenOf("", 3, 4, tagged)));
    EXPECT_EQ(ReadFile(work / ListFile), lines) << "a new list holds this use only";
    ASSERT_TRUE(ListAndComeBack(*session, "O", before, ScreenOf("", 3, 4, tagged)));
    EXPECT_EQ(ReadFile(work / ListFile), lines + lines);
    ASSERT_TRUE(ListAndComeBack(*session, "ﾗ", before, ScreenOf("", 3, 4, tagged)));
    EXPECT_EQ(ReadFile(work / ListFile), lines + lines + lines);

    // Nothing was read from the disc and nothing copied.
    EXPECT_EQ(ReadFile(work / "orblis$.tmp"), jobFile);
    EXPECT_EQ(NamesIn(work), (std::vector<std::string>{ListFile, "orblis$.dat", "orblis$.tmp"}));

    // The list is a job file: the reader copies every file it names.
    TempDir elsewhere;
    WriteFile(elsewhere / ListFile, ReadFile(work / ListFile));
    RunOptions run;
    run.WorkingDirectory = elsewhere.Path();
    run.Environment["KELVAR_DISC"] = image.string();
    const RunResult reader = RunProgram({KELVAR_BINARY, ListFile}, run);
    EXPECT_EQ(reader.Status, 0) << reader.Err;
    EXPECT_EQ(NamesIn(elsewhere.Path()),
              (std::vector<std::string>{"F03.TXT", "F05.TXT", "F37.TXT", ListFile}));
    for (int n : {3, 5, 37}) {
        SCOPED_TRACE(n);
        const std::string name =
            std::string("F") + char('0' + n / 10) + char('0' + n % 10) + ".TXT";
        EXPECT_EQ(ReadFile(elsewhere / name), ReadFile(tree / name));
    }
}

// With nothing tagged: the file under the cursor alone; on the self entry,
// the parent entry or a directory nothing, and no list is made.
TEST_F(FileListTest, NothingTaggedListsTheFileUnderTheCursorOrNothing) {
    auto session = StartBrowsing();
    for (int row = 1; row <= 3; ++row) {
        SCOPED_TRACE(row);
        session->SendKeys("o");
        session->SendKey(Key::Down);
        ASSERT_TRUE(WaitShows(*session, ScreenOf("", 1, row + 1)));
        EXPECT_FALSE(std::filesystem::exists(work / ListFile));
    }
    // On F01.TXT: one line.
    ASSERT_TRUE(ListAndComeBack(*session, "o", ScreenOf("", 1, 4), ScreenOf("", 1, 5)));
    const std::string one = JobLineOf(Entry(4));
    EXPECT_EQ(ReadFile(work / ListFile), one);

    // An existing list is left untouched on a directory: not rewritten.
    const FileIdentity identity = IdentityOf(work / ListFile);
    session->SendKey(Key::Up);
    session->SendKeys("o");
    session->SendKey(Key::Up);
    ASSERT_TRUE(WaitShows(*session, ScreenOf("", 1, 2)));
    EXPECT_EQ(ReadFile(work / ListFile), one);
    EXPECT_EQ(IdentityOf(work / ListFile), identity);
}

// Lists made on the old machines end in an end-of-text byte 0x1A: the new
// lines start at the first 0x1A among the last 128 bytes, which they
// overwrite; one further back is data and stays.
TEST_F(FileListTest, NewLinesStartAtAnEndOfTextByteNearTheEnd) {
    const std::string tail(171, 'x');
    struct Case {
        const char* what;
        std::string before;
        std::string kept;
    } cases[] = {
        {"no list yet", "", ""},
        {"a list without the byte", "OLD\r\n", "OLD\r\n"},
        {"the byte last", "OLD\r\n\x1a", "OLD\r\n"},
        {"bytes after it", "OLD\r\n\x1a" + std::string(60, 'z'), "OLD\r\n"},
        {"two of them: the first", "OLD\r\n\x1a\x1a\r\n\x1a", "OLD\r\n"},
        {"exactly 128 bytes from the end", "\x1a" + std::string(127, 'y'), ""},
        {"129 bytes from the end", "OLD\x1a" + std::string(128, 'y'),
         "OLD\x1a" + std::string(128, 'y')},
        {"one far back and one near", "OLD\x1a" + tail + "\x1a" + "zz", "OLD\x1a" + tail},
    };
    auto session = StartBrowsing();
    for (int i = 0; i < 4; ++i) {
        session->SendKey(Key::Down);
    }
    ASSERT_TRUE(WaitShows(*session, ScreenOf("", 1, 5)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(work / ListFile);
        if (!c.before.empty()) {
            WriteFile(work / ListFile, c.before);
        }
        ASSERT_TRUE(ListAndComeBack(*session, "o", ScreenOf("", 1, 5), ScreenOf("", 1, 6)));
        EXPECT_EQ(ReadFile(work / ListFile), c.kept + JobLineOf(Entry(5)));
    }
}

}  // namespace
}  // namespace orblis::testing
