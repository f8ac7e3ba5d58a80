// Every way out of ORBLIS: the banner on the normal screen, exit status 0,
// the work files gone and the list file untouched; and the quit question
// answered with no.

#include <gtest/gtest.h>
#include <signal.h>

#include <functional>

#include "tests/e2e/OrblisRun.h"

namespace orblis::testing {
namespace {

using QuitTest = OrblisRun;

void AnswerQuestion(ScreenSession& session, const std::string& answer) {
    session.SendKeys(keys::Esc);
    ASSERT_TRUE(session.WaitForText(25, "終了しますか？(y/n)")) << session.Dump();
    session.SendKeys(answer);
}

TEST_F(QuitTest, EveryWayOutLeavesTheBannerAndDeletesTheWorkFiles) {
    struct Way {
        const char* name;
        std::function<void(ScreenSession&)> act;
        const char* finalLine;
    } ways[] = {
        {"q", [](ScreenSession& s) { s.SendKeys("q"); }, "終了しました。"},
        {"Q", [](ScreenSession& s) { s.SendKeys("Q"); }, "終了しました。"},
        {"kana ﾀ", [](ScreenSession& s) { s.SendKeys(keys::Utf8(U'\uFF80')); }, "終了しました。"},
        {"Esc y", [](ScreenSession& s) { AnswerQuestion(s, "y"); }, "終了しました。"},
        {"Esc full-width Ｙ", [](ScreenSession& s) { AnswerQuestion(s, keys::Utf8(U'\uFF39')); },
         "終了しました。"},
        {"Ctrl+\\", [](ScreenSession& s) { s.SendKeys(keys::Ctrl('\\')); }, "強制終了しました。"},
        {"Ctrl+\\ while asked", [](ScreenSession& s) { AnswerQuestion(s, keys::Ctrl('\\')); },
         "強制終了しました。"},
        {"SIGTERM", [](ScreenSession& s) { ::kill(s.Pid(), SIGTERM); }, "強制終了しました。"},
    };
    MakeSampleDisc();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        auto session = StartOrblis();
        ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
        EXPECT_TRUE(std::filesystem::exists(work / "orblis$.tmp"));
        EXPECT_TRUE(std::filesystem::exists(work / "orblis$.dat"));

        way.act(*session);
        EXPECT_EQ(session->WaitExit(), 0) << session->Dump();
        EXPECT_FALSE(session->AlternateScreen());
        EXPECT_TRUE(ScreenRowsAre(*session, {"ORBLIS Ver1.00", way.finalLine, ""}));
        EXPECT_EQ(session->Cursor(), std::make_pair(3, 1)) << "where the shell's prompt goes";
        EXPECT_FALSE(std::filesystem::exists(work / "orblis$.tmp"));
        EXPECT_FALSE(std::filesystem::exists(work / "orblis$.dat"));
        EXPECT_FALSE(std::filesystem::exists(work / "kelvar.lst"));
    }
}

TEST_F(QuitTest, AQuestionAnsweredNoIsRemovedAndOtherKeysLeaveItStanding) {
    FinishedScreen expected = MakeSampleDisc();
    auto session = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();

    AnswerQuestion(*session, "");
    ASSERT_TRUE(session->WaitStable());
    EXPECT_TRUE(ScreenRowsAre(
        *session, {"╰┤ 終了しますか？(y/n)" + std::string(45, ' ') + "  1/  1 頁 ├╯"}, 25));
    EXPECT_EQ(session->ColourRow(25, 4, 22), std::string(19, 'F'));

    // Esc again, a letter, and the kana-mode byte of the Y key are no answer.
    session->SendKeys(keys::Esc);
    session->SendKeys("x");
    session->SendKeys(keys::Utf8(U'\uFF9D'));
    ASSERT_TRUE(session->WaitStable());
    EXPECT_TRUE(session->Running());
    EXPECT_NE(session->Row(25).find("終了しますか？(y/n)"), std::string::npos) << session->Dump();

    session->SendKeys("N");
    ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) {
        return s.Row(25).find("終了しますか") == std::string::npos;
    })) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    EXPECT_TRUE(ShowsScreen(*session, expected));

    // Browsing goes on.
    session->SendKey(Key::Down);
    expected.CursorRow = 2;
    ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) {
        return s.Cell(8, 4).ColourCode() == 11;
    })) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    EXPECT_TRUE(ShowsScreen(*session, expected));
}

}  // namespace
}  // namespace orblis::testing
