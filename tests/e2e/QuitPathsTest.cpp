// The ways out of ORBLIS, from the first screen and from the middle of
// browsing (a subdirectory, tags set, a list file made earlier): the banner,
// the work files gone and the list file kept byte for byte; the question
// answered no in every form; and a work file that has gone missing, which
// ends the run with the platform's error instead of the banner.

#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <optional>

#include "tests/e2e/BrowsingDisc.h"

namespace orblis::testing {
namespace {

using QuitPathsTest = BrowsingDisc;

constexpr const char* Question = "終了しますか？(y/n)";

// Into AA/BB with TWO.TXT tagged and the cursor on it.
void BrowseIntoBb(ScreenSession& session, const FinishedScreen& shown) {
    for (int level = 0; level < 2; ++level) {
        session.SendKey(Key::Down);
        session.SendKey(Key::Down);
        session.SendKeys(keys::Enter);
        session.SendKey(Key::Right);  // one page only: nothing
    }
    session.SendKey(Key::Down);
    session.SendKey(Key::Down);
    session.SendKey(Key::Down);
    session.SendKeys(keys::Tab);
    ASSERT_TRUE(WaitShows(session, shown));
}

void Ask(ScreenSession& session) {
    session.SendKeys(keys::Esc);
    ASSERT_TRUE(session.WaitForText(25, Question)) << session.Dump();
}

// Every way out, from the first screen with no list file yet and from AA/BB
// with a tag set and a list file made earlier: status 0, the banner on the
// normal screen with the cursor where the shell's prompt goes, the work files
// deleted, and the list file as it was (or still absent).
TEST_F(QuitPathsTest, EveryWayOutLeavesTheBannerDeletesTheWorkFilesAndKeepsTheListFile) {
    struct Way {
        const char* what;
        std::function<void(ScreenSession&)> act;
        const char* finalLine;
    } ways[] = {
        {"q", [](ScreenSession& s) { s.SendKeys("q"); }, "終了しました。"},
        {"Q", [](ScreenSession& s) { s.SendKeys("Q"); }, "終了しました。"},
        {"kana ﾀ", [](ScreenSession& s) { s.SendKeys("ﾀ"); }, "終了しました。"},
        {"Esc, y",
         [](ScreenSession& s) {
             Ask(s);
             s.SendKeys("y");
         },
         "終了しました。"},
        {"Esc, Y",
         [](ScreenSession& s) {
             Ask(s);
             s.SendKeys("Y");
         },
         "終了しました。"},
        {"Esc, full-width ｙ",
         [](ScreenSession& s) {
             Ask(s);
             s.SendKeys("ｙ");
         },
         "終了しました。"},
        {"Esc, full-width Ｙ",
         [](ScreenSession& s) {
             Ask(s);
             s.SendKeys("Ｙ");
         },
         "終了しました。"},
        // Keys that are no answer are dropped; the yes after them still ends.
        {"Esc, Esc, kana ﾝ, q, Y",
         [](ScreenSession& s) {
             Ask(s);
             s.SendKeys(keys::Esc);
             s.SendKeys("ﾝ");
             s.SendKeys("q");
             s.SendKeys("Y");
         },
         "終了しました。"},
        {"Ctrl+\\", [](ScreenSession& s) { s.SendKeys(keys::Ctrl('\\')); }, "強制終了しました。"},
        {"Esc, Ctrl+\\",
         [](ScreenSession& s) {
             Ask(s);
             s.SendKeys(keys::Ctrl('\\'));
         },
         "強制終了しました。"},
        {"SIGTERM", [](ScreenSession& s) { ::kill(s.Pid(), SIGTERM); }, "強制終了しました。"},
        {"SIGHUP", [](ScreenSession& s) { ::kill(s.Pid(), SIGHUP); }, "強制終了しました。"},
        // Ctrl+C reaches the program as a key: a SIGINT comes from outside.
        {"SIGINT", [](ScreenSession& s) { ::kill(s.Pid(), SIGINT); }, "強制終了しました。"},
    };
    const FinishedScreen inBb = ScreenOf("AA/BB", 1, 4, {4});
    // A list made earlier, ending in an end-of-text byte.
    const std::string oldList = JobLineOf(Entry(4)) + "\x1a";
    for (const bool fromBb : {false, true}) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(way.what) + (fromBb ? " in AA/BB" : " on the first screen"));
            std::filesystem::remove(work / "kelvar.lst");
            std::optional<FileIdentity> list;
            if (fromBb) {
                WriteFile(work / "kelvar.lst", oldList);
                list = IdentityOf(work / "kelvar.lst");
            }
            auto session = StartBrowsing();
            if (fromBb) BrowseIntoBb(*session, inBb);
            EXPECT_TRUE(std::filesystem::exists(work / "orblis$.tmp"));
            EXPECT_TRUE(std::filesystem::exists(work / "orblis$.dat"));

            way.act(*session);
            EXPECT_EQ(session->WaitExit(), 0) << session->Dump();
            EXPECT_FALSE(session->AlternateScreen());
            EXPECT_TRUE(ScreenRowsAre(*session, {"ORBLIS Ver1.00", way.finalLine, ""}));
            EXPECT_EQ(session->Cursor(), std::make_pair(3, 1)) << "where the shell's prompt goes";
            if (fromBb) {
                EXPECT_EQ(NamesIn(work), std::vector<std::string>{"kelvar.lst"});
                EXPECT_EQ(ReadFile(work / "kelvar.lst"), oldList);
                EXPECT_EQ(IdentityOf(work / "kelvar.lst"), *list);
            } else {
                EXPECT_EQ(NamesIn(work), std::vector<std::string>{});
            }
        }
    }
}

// A no in any of its forms takes the question off row 25 and leaves the
// browser as it was; keys typed while the question is open (a browsing key
// among them) do nothing.
TEST_F(QuitPathsTest, ANoAnswerLeavesTheBrowserAsItWas) {
    auto session = StartBrowsing();
    session->SendKey(Key::PageDown);
    session->SendKey(Key::Down);
    session->SendKeys(keys::Space);
    const FinishedScreen before = ScreenOf("", 2, 3, {20});
    ASSERT_TRUE(WaitShows(*session, before));

    for (const char* no : {"n", "N", "ｎ", "Ｎ"}) {
        SCOPED_TRACE(no);
        Ask(*session);
        ASSERT_TRUE(session->WaitStable());
        EXPECT_TRUE(ScreenRowsAre(
            *session, {"╰┤ 終了しますか？(y/n)" + std::string(45, ' ') + "  2/  3 頁 ├╯"}, 25));
        EXPECT_EQ(session->ColourRow(25, 3, 78), std::string(76, 'F'));
        session->SendKeys("ﾈ");
        session->SendKey(Key::Up);
        session->SendKeys("ﾝ");
        session->SendKeys(no);
        ASSERT_TRUE(WaitShows(*session, before));
    }
    // Browsing goes on.
    session->SendKey(Key::Down);
    EXPECT_TRUE(WaitShows(*session, ScreenOf("", 2, 4, {20})));
}

// A work file removed from the command shell: quitting stops at the delete
// that fails, with the platform's line and status 1, and writes no banner;
// the other work file goes all the same.
TEST_F(QuitPathsTest, AMissingWorkFileEndsTheRunWithThePlatformError) {
    struct Case {
        const char* removed;
    } cases[] = {{"orblis$.tmp"}, {"orblis$.dat"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        auto session = StartBrowsing();
        session->SendKey(Key::F3);
        ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) {
            return !s.AlternateScreen() && s.Row(1).rfind("ORBLISに戻るには", 0) == 0 &&
                   !s.Row(2, true).empty();
        })) << session->Dump();
        session->SendKeys(std::string("rm '") + c.removed + "'\r");
        session->SendKeys("EXIT\r");
        ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
        ASSERT_FALSE(std::filesystem::exists(work / c.removed));

        session->SendKeys("q");
        EXPECT_EQ(session->WaitExit(), 1) << session->Dump();
        const std::string line =
            std::string("orblis: cannot delete ") + c.removed + ": No such file or directory";
        EXPECT_NE(session->RawOutput().find(line + "\r\n"), std::string::npos);
        bool shown = false;
        for (const std::string& row : session->Screen(true)) {
            shown = shown || row == line;
            EXPECT_EQ(row.find("終了しました"), std::string::npos) << "the banner was written";
        }
        EXPECT_TRUE(shown) << session->Dump();
        EXPECT_EQ(NamesIn(work), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace orblis::testing
