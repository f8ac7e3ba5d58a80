// Copying off the disc with C: the job file the reader gets, the files it
// leaves in the working directory compared byte for byte with the tree the
// disc was made of, the browser as it was afterwards, and the reader's first
// error line on the bottom bar when a file cannot be written.

#include <gtest/gtest.h>

#include "tests/e2e/BrowsingDisc.h"

namespace orblis::testing {
namespace {

using CopyTest = BrowsingDisc;

constexpr const char* JobFile = "orblis$.tmp";
constexpr const char* DumpFile = "orblis$.dat";

// The name a copy gets: the disc's name without its version suffix.
std::string CopiedName(const ImageEntry& entry) {
    return entry.Name.substr(0, entry.Name.find(';'));
}

// Copies with key and shows that the copy is over and changed nothing: the
// key away moves the bar (to moved), the key back gives the screen as it was,
// help item included.
::testing::AssertionResult CopyAndComeBack(ScreenSession& session, const std::string& key,
                                           const FinishedScreen& before,
                                           const FinishedScreen& moved, Key away = Key::Down,
                                           Key back = Key::Up) {
    session.SendKeys(key);
    session.SendKey(away);
    if (auto shown = WaitShows(session, moved); !shown) {
        return shown << "\n(after the copy and a move)";
    }
    session.SendKey(back);
    return WaitShows(session, before);
}

TEST_F(CopyTest, TaggedFilesOnTwoPagesGoIntoOneJobInTableOrder) {
    // F02.TXT and F05.TXT (70000 bytes) on page 1, F20.TXT on page 2; the
    // cursor ends on the untagged F21.TXT.
    const std::set<int> tagged = {5, 8, 23};
    auto session = StartBrowsing();
    for (int i = 0; i < 4; ++i) {
        session->SendKey(Key::Down);
    }
    session->SendKeys(keys::Tab);
    for (int i = 0; i < 3; ++i) {
        session->SendKey(Key::Down);
    }
    session->SendKeys(keys::Tab);
    session->SendKey(Key::PageDown);
    for (int i = 0; i < 4; ++i) {
        session->SendKey(Key::Down);
    }
    session->SendKeys(keys::Space);
    ASSERT_TRUE(WaitShows(*session, ScreenOf("", 2, 6, tagged)));

    ASSERT_TRUE(
        CopyAndComeBack(*session, "C", ScreenOf("", 2, 6, tagged), ScreenOf("", 2, 7, tagged)));

    EXPECT_EQ(ReadFile(work / JobFile),
              JobLineOf(Entry(5)) + JobLineOf(Entry(8)) + JobLineOf(Entry(23)));
    // The line form itself, for one of them.
    EXPECT_EQ(JobLineOf(Entry(5)),
              " 1   " + std::to_string(Entry(5).Extent * 2048) + "   26  F02.TXT;1\r\n");
    EXPECT_EQ(NamesIn(work),
              (std::vector<std::string>{"F02.TXT", "F05.TXT", "F20.TXT", DumpFile, JobFile}));
    for (int n : {2, 5, 20}) {
        SCOPED_TRACE(n);
        const std::string name = CopiedName(Entry(n + 3));
        EXPECT_EQ(ReadFile(work / name), ReadFile(tree / name));
        EXPECT_EQ(ReadFile(work / name), RootFileBytes(n));
    }
    EXPECT_EQ(ReadFile(work / "F05.TXT").size(), std::size_t(LargeFileSize));

    // The tags stay: the same command copies the same files again, over the
    // copies (a copy changed meanwhile is written over).
    WriteFile(work / "F20.TXT", "changed\r\n");
    ASSERT_TRUE(
        CopyAndComeBack(*session, "c", ScreenOf("", 2, 6, tagged), ScreenOf("", 2, 7, tagged)));
    EXPECT_EQ(ReadFile(work / "F20.TXT"), RootFileBytes(20));
    EXPECT_EQ(NamesIn(work).size(), 5u);
}

// With nothing tagged the file under the cursor alone is copied, whichever
// form of the key; an empty file gives a line whose count is 0.
TEST_F(CopyTest, NothingTaggedCopiesTheFileUnderTheCursor) {
    struct Case {
        const char* key;
        int row;  // table row, on page 1 or 3
    } cases[] = {{"c", 4}, {"C", 6}, {"ｿ", 40}};
    auto session = StartBrowsing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const int page = (c.row - 1) / 18 + 1;
        const int row = (c.row - 1) % 18 + 1;
        session->SendKeys(page == 1 ? "<" : ">");
        for (int i = page == 1 ? 1 : 4; i < row; ++i) {
            session->SendKey(Key::Down);
        }
        const FinishedScreen before = ScreenOf("", page, row);
        ASSERT_TRUE(WaitShows(*session, before));
        // On the last entry the bar can only go up.
        const bool last = c.row == RootEntries;
        ASSERT_TRUE(CopyAndComeBack(*session, c.key, before,
                                    ScreenOf("", page, last ? row - 1 : row + 1),
                                    last ? Key::Up : Key::Down, last ? Key::Down : Key::Up));

        const ImageEntry& entry = Entry(c.row);
        EXPECT_EQ(ReadFile(work / JobFile), JobLineOf(entry));
        EXPECT_EQ(ReadFile(work / CopiedName(entry)), RootFileBytes(c.row - 3));
        EXPECT_FALSE(std::filesystem::exists(work / entry.Name)) << "kept the version suffix";
    }
    EXPECT_EQ(JobLineOf(Entry(40)),
              " 1   " + std::to_string(Entry(40).Extent * 2048) + "   0  F37.TXT;1\r\n");
    EXPECT_EQ(ReadFile(work / JobFile), JobLineOf(Entry(40)));
    EXPECT_EQ(NamesIn(work),
              (std::vector<std::string>{"F01.TXT", "F03.TXT", "F37.TXT", DumpFile, JobFile}));
}

// On the self entry, the parent entry and a directory, with nothing tagged,
// the copy does nothing at all: the job file is not even rewritten.
TEST_F(CopyTest, NothingTaggedOnADirectoryLeavesEverythingAsItWas) {
    auto session = StartBrowsing();
    const std::string jobBefore = ReadFile(work / JobFile);
    const FileIdentity identity = IdentityOf(work / JobFile);
    for (int row = 1; row <= 3; ++row) {
        SCOPED_TRACE(row);
        session->SendKeys("C");
        session->SendKey(Key::Down);
        ASSERT_TRUE(WaitShows(*session, ScreenOf("", 1, row + 1)));
    }
    EXPECT_EQ(ReadFile(work / JobFile), jobBefore);
    EXPECT_EQ(IdentityOf(work / JobFile), identity);
    EXPECT_EQ(NamesIn(work), (std::vector<std::string>{DumpFile, JobFile}));

    // Into AA: its self, parent and BB rows.
    session->SendKey(Key::Up);
    session->SendKeys(keys::Enter);
    ASSERT_TRUE(WaitShows(*session, ScreenOf("AA")));
    const std::string jobInAa = ReadFile(work / JobFile);
    const FileIdentity identityInAa = IdentityOf(work / JobFile);
    for (int row = 1; row <= 3; ++row) {
        SCOPED_TRACE(row);
        session->SendKeys("c");
        session->SendKey(Key::Down);
        ASSERT_TRUE(WaitShows(*session, ScreenOf("AA", 1, row + 1)));
    }
    EXPECT_EQ(ReadFile(work / JobFile), jobInAa);
    EXPECT_EQ(IdentityOf(work / JobFile), identityInAa);
    EXPECT_EQ(NamesIn(work), (std::vector<std::string>{DumpFile, JobFile}));
    EXPECT_NE(jobBefore, jobInAa) << "the job file should hold the last dump job";
}

// With a file size limit that the reader inherits, the large F05.TXT cannot be
// written: the reader's first error line shows on the bottom bar, the other
// file is copied, and the F05.TXT that was there already is left as it was.
TEST_F(CopyTest, AFileThatCannotBeWrittenShowsTheReadersErrorLine) {
    // 64 blocks of 512 bytes: room for the dumps and the small files.
    const std::string limit = "ulimit -f 64 && exec \"$0\" \"$@\"";
    SessionOptions options;
    options.Argv = {"/bin/sh", "-c", limit, ORBLIS_BINARY, image.string()};
    options.WorkingDirectory = work;
    options.Environment["SHELL"] = "/bin/sh";
    options.Unset = {"KELVAR_DISC"};
    WriteFile(work / "F05.TXT", "an older F05\r\n");

    ScreenSession session(options);
    ASSERT_TRUE(WaitForBrowsingScreen(session)) << session.Dump();
    ASSERT_TRUE(WaitShows(session, ScreenOf("")));
    for (int i = 0; i < 4; ++i) {
        session.SendKey(Key::Down);
    }
    session.SendKeys(keys::Tab);
    for (int i = 0; i < 3; ++i) {
        session.SendKey(Key::Down);
    }
    session.SendKeys(keys::Tab);
    const FinishedScreen tagged = ScreenOf("", 1, 8, {5, 8});
    ASSERT_TRUE(WaitShows(session, tagged));

    session.SendKeys("C");
    ASSERT_TRUE(session.WaitFor([](const ScreenSession& s) {
        return s.Text(25, 4, 11) == "kelvar: ";
    })) << session.Dump();
    ASSERT_TRUE(session.WaitStable());

    // What the reader itself says about this job under the same limit.
    TempDir again;
    WriteFile(again / JobFile, ReadFile(work / JobFile));
    RunOptions run;
    run.WorkingDirectory = again.Path();
    run.Environment["KELVAR_DISC"] = image.string();
    const RunResult reader = RunShell(
        "ulimit -f 64 && exec " + std::string(KELVAR_BINARY) + " " + "'" + JobFile + "'", run);
    ASSERT_EQ(reader.Status, 1) << reader.Err;
    const std::string line = reader.Err.substr(0, reader.Err.find('\n'));
    ASSERT_EQ(line.rfind("kelvar: F05.TXT;1: ", 0), 0u) << line;
    ASSERT_LE(line.size(), 64u);

    EXPECT_TRUE(ScreenRowsAre(
        session, {"╰┤ " + line + std::string(64 - line.size(), ' ') + "  1/  3 頁 ├╯"}, 25));
    EXPECT_EQ(session.ColourRow(25), "33" + std::string(76, 'F') + "33");
    // The rest of the screen as before the copy, the help item back to normal.
    std::vector<std::string> rows = tagged.Text();
    rows.pop_back();
    EXPECT_TRUE(ScreenRowsAre(session, rows));
    EXPECT_EQ(session.ColourRow(1), tagged.Colours()[0]);

    EXPECT_EQ(ReadFile(work / JobFile), JobLineOf(Entry(5)) + JobLineOf(Entry(8)));
    EXPECT_EQ(ReadFile(work / "F02.TXT"), RootFileBytes(2));
    EXPECT_EQ(ReadFile(work / "F05.TXT"), "an older F05\r\n");
    EXPECT_EQ(NamesIn(work), (std::vector<std::string>{"F02.TXT", "F05.TXT", DumpFile, JobFile}));

    // Browsing goes on.
    session.SendKey(Key::Down);
    EXPECT_TRUE(session.WaitFor([](const ScreenSession& s) {
        return s.Cell(15, 4).ColourCode() == 10;
    })) << session.Dump();
}

}  // namespace
}  // namespace orblis::testing
