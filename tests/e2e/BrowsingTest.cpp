// Browsing a real image with the real reader: moving through the directory
// tree, copying files off the disc, writing the file list and replaying it,
// and the command shell. Every screen is compared whole with what the image
// holds.

#include <gtest/gtest.h>

#include <functional>

#include "tests/e2e/BrowsingDisc.h"
#include "tests/e2e/OrblisRun.h"

namespace orblis::testing {
namespace {

class BrowsingTest : public OrblisRun {
protected:
    // The screen of the image's directory at path ("/" or "LEVEL1/LEVEL2"),
    // shown as shownPath, with the cursor on row 1.
    FinishedScreen DirectoryScreen(const std::string& path, const std::string& shownPath) {
        FinishedScreen screen;
        screen.VolumeLabel = volume;
        screen.Path = shownPath;
        const auto entries = ReadDirectory(image, path);
        screen.Rows = RowsOf(entries);
        CountFiles(entries, screen);
        return screen;
    }

    // Waits until row 5 shows path, then for the rest of the screen.
    ::testing::AssertionResult ShowsDirectory(ScreenSession& session, const std::string& path,
                                              const std::string& shownPath) {
        const bool shown = session.WaitFor([&](const ScreenSession& s) {
            std::string field = s.Text(5, 3, 57);
            field.erase(field.find_last_not_of(' ') + 1);
            return field == shownPath && s.Row(1).find("Return:ディレクトリ移動") == 0;
        });
        if (!shown || !session.WaitStable()) {
            return ::testing::AssertionFailure() << "no directory " << shownPath << " shown\n"
                                                 << session.Dump();
        }
        return ShowsScreen(session, DirectoryScreen(path, shownPath));
    }

    void Down(ScreenSession& session, int times) {
        for (int i = 0; i < times; ++i) {
            session.SendKey(Key::Down);
        }
    }

    // True once the copy is over: the file is there and the help line's copy
    // item has its normal look again.
    std::function<bool(const ScreenSession&)> Copied(const std::string& name) {
        return [this, name](const ScreenSession& s) {
            return std::filesystem::exists(work / name) && s.Cell(1, 47).ColourCode() == 15 &&
                   s.Cell(1, 49).ColourCode() == 3;
        };
    }

    std::string volume = "TREE";
};

TEST_F(BrowsingTest, MovesDownThreeLevelsAndBackByEveryRoute) {
    WriteThreeLevelTree(tree);
    IsoOptions options;
    options.VolumeId = volume;
    MakeIso(tree, image, options);
    auto session = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    ASSERT_TRUE(ShowsDirectory(*session, "/", ":\\"));

    // Each directory lists self, parent, the next level, then its file.
    Down(*session, 2);
    session->SendKeys(keys::Enter);
    ASSERT_TRUE(ShowsDirectory(*session, "LEVEL1", ":\\LEVEL1\\"));
    Down(*session, 2);
    session->SendKeys(keys::Enter);
    ASSERT_TRUE(ShowsDirectory(*session, "LEVEL1/LEVEL2", ":\\LEVEL1\\LEVEL2\\"));
    Down(*session, 2);
    session->SendKeys(keys::Enter);
    ASSERT_TRUE(ShowsDirectory(*session, "LEVEL1/LEVEL2/LEVEL3", ":\\LEVEL1\\LEVEL2\\LEVEL3\\"));

    // Return on a file and on the self entry does nothing; the tag set last
    // shows when the keys before it have all been handled.
    Down(*session, 2);
    session->SendKeys(keys::Enter);
    session->SendKey(Key::Up);
    session->SendKey(Key::Up);
    session->SendKeys(keys::Enter);
    Down(*session, 2);
    session->SendKeys(keys::Tab);
    ASSERT_TRUE(session->WaitForText(9, "→ DEEP.TXT;1")) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    FinishedScreen deepest = DirectoryScreen("LEVEL1/LEVEL2/LEVEL3", ":\\LEVEL1\\LEVEL2\\LEVEL3\\");
    deepest.CursorRow = 3;
    deepest.Rows[2].Tagged = true;
    deepest.TaggedBytes = 6;
    deepest.TaggedCount = 1;
    EXPECT_TRUE(ShowsScreen(*session, deepest));

    session->SendKeys(keys::Backspace);
    ASSERT_TRUE(ShowsDirectory(*session, "LEVEL1/LEVEL2", ":\\LEVEL1\\LEVEL2\\"));
    Down(*session, 1);
    session->SendKeys(keys::Enter);  // on the parent entry
    ASSERT_TRUE(ShowsDirectory(*session, "LEVEL1", ":\\LEVEL1\\"));
    session->SendKeys(keys::Backspace);
    ASSERT_TRUE(ShowsDirectory(*session, "/", ":\\"));

    // The root keys: backslash, vertical bar, and the kana-mode ｰ.
    for (const std::string& key : {std::string("\\"), std::string("|"), keys::Utf8(U'\uFF70')}) {
        SCOPED_TRACE(key);
        Down(*session, 2);
        session->SendKeys(keys::Enter);
        ASSERT_TRUE(ShowsDirectory(*session, "LEVEL1", ":\\LEVEL1\\"));
        session->SendKeys(key);
        ASSERT_TRUE(ShowsDirectory(*session, "/", ":\\"));
    }
}

TEST_F(BrowsingTest, CopiesTheFileUnderTheCursorOrTheTaggedFilesByteForByte) {
    volume = "SAMPLE_VOLUME";
    FinishedScreen expected = MakeSampleDisc();
    auto session = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();

    // Nothing tagged: the file under the cursor, named without its ";1".
    Down(*session, 4);
    session->SendKeys("c");
    ASSERT_TRUE(session->WaitFor([&](const ScreenSession&) {
        return std::filesystem::exists(work / "SETUP.EXE");
    })) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    EXPECT_EQ(ReadFile(work / "SETUP.EXE"), ReadFile(tree / "SETUP.EXE"));
    EXPECT_EQ(ReadFile(work / "orblis$.tmp"), JobLineOf(FindEntry(image, "SETUP.EXE")));
    expected.CursorRow = 5;
    EXPECT_TRUE(ShowsScreen(*session, expected));

    // Tagged files only, whatever is under the cursor; the tags stay.
    std::filesystem::remove(work / "SETUP.EXE");
    session->SendKey(Key::Up);
    session->SendKeys(keys::Tab);
    session->SendKey(Key::Up);
    session->SendKeys("C");
    ASSERT_TRUE(session->WaitFor([&](const ScreenSession&) {
        return std::filesystem::exists(work / "README.TXT");
    })) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    EXPECT_EQ(ReadFile(work / "README.TXT"), ReadFile(tree / "README.TXT"));
    EXPECT_FALSE(std::filesystem::exists(work / "SETUP.EXE"));
    expected.CursorRow = 3;
    expected.Rows[3].Tagged = true;
    expected.TaggedBytes = 1234;
    expected.TaggedCount = 1;
    EXPECT_TRUE(ShowsScreen(*session, expected));

    // On a directory with nothing tagged there is nothing to copy.
    session->SendKeys(keys::Tab);  // no tag on a directory
    session->SendKey(Key::Down);
    session->SendKeys(keys::Tab);  // README.TXT untagged
    session->SendKey(Key::Up);
    const std::string jobFile = ReadFile(work / "orblis$.tmp");
    session->SendKeys("c");
    ASSERT_TRUE(session->WaitStable());
    EXPECT_EQ(ReadFile(work / "orblis$.tmp"), jobFile);
}

TEST_F(BrowsingTest, TheFileListHoldsReplayableLinesForTheTaggedFiles) {
    volume = "SAMPLE_VOLUME";
    FinishedScreen expected = MakeSampleDisc();
    auto session = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();

    Down(*session, 3);
    session->SendKeys(keys::Space);  // tags README.TXT and moves on
    session->SendKeys(keys::Tab);    // tags SETUP.EXE
    session->SendKeys("o");
    const std::string lines =
        JobLineOf(FindEntry(image, "README.TXT")) + JobLineOf(FindEntry(image, "SETUP.EXE"));
    ASSERT_TRUE(session->WaitFor([&](const ScreenSession& s) {
        return std::filesystem::exists(work / "kelvar.lst") &&
               ReadFile(work / "kelvar.lst") == lines &&
               s.Row(25).find("ファイルリスト出力中") == std::string::npos;
    })) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    expected.CursorRow = 5;
    expected.Rows[3].Tagged = expected.Rows[4].Tagged = true;
    expected.TaggedBytes = 58023;
    expected.TaggedCount = 2;
    EXPECT_TRUE(ShowsScreen(*session, expected));

    // A second use appends.
    session->SendKeys("O");
    ASSERT_TRUE(session->WaitFor([&](const ScreenSession&) {
        return ReadFile(work / "kelvar.lst") == lines + lines;
    })) << session->Dump();

    // The list, handed to the reader on its own, copies the files again.
    TempDir replay;
    WriteFile(replay / "kelvar.lst", lines);
    RunOptions options;
    options.WorkingDirectory = replay.Path();
    options.Environment["KELVAR_DISC"] = image.string();
    const RunResult result = RunProgram({KELVAR_BINARY, "kelvar.lst"}, options);
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(ReadFile(replay / "README.TXT"), ReadFile(tree / "README.TXT"));
    EXPECT_EQ(ReadFile(replay / "SETUP.EXE"), ReadFile(tree / "SETUP.EXE"));
}

TEST_F(BrowsingTest, TheCommandShellComesBackToTheSameScreen) {
    volume = "SAMPLE_VOLUME";
    FinishedScreen expected = MakeSampleDisc();
    // Keys typed before the shell has its prompt up can reach the terminal
    // while it is still in ORBLIS's raw mode, where a CR does not end a line;
    // so each command waits for the prompt.
    auto session = StartOrblis(25, 80, {{"PS1", "shell-prompt> "}});
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    Down(*session, 4);
    session->SendKeys(keys::Tab);
    expected.CursorRow = 5;
    expected.Rows[4].Tagged = true;
    expected.TaggedBytes = 56789;
    expected.TaggedCount = 1;

    for (const std::string& exit :
         std::vector<std::string>{"EXIT\r", "exit\r", "Exit\r", keys::Ctrl('d')}) {
        SCOPED_TRACE(exit);
        session->SendKey(Key::F3);
        // The normal screen keeps the earlier rounds: look at the cursor's row.
        ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) {
            const auto [row, col] = s.Cursor();
            return !s.AlternateScreen() && row > 1 && col == 15 &&
                   s.Row(row, true) == "shell-prompt>" &&
                   s.Row(row - 1, true) == "ORBLISに戻るにはEXITと入力してください。";
        })) << session->Dump();
        const int promptRow = session->Cursor().first;
        session->SendKeys("pwd > where.txt\r");
        ASSERT_TRUE(session->WaitFor([&](const ScreenSession& s) {
            return std::filesystem::exists(work / "where.txt") &&
                   ReadFile(work / "where.txt") == work.string() + "\n" &&
                   s.Cursor() == std::make_pair(promptRow + 1, 15);
        })) << session->Dump();
        std::filesystem::remove(work / "where.txt");
        session->SendKeys(exit);
        ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
        EXPECT_TRUE(ShowsScreen(*session, expected));
    }
}

}  // namespace
}  // namespace orblis::testing
