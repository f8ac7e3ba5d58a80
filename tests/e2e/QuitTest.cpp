// The quit question answered with no on the sample disc: the question goes,
// the screen is as it was, browsing goes on. (Every way out: QuitPathsTest.)

#include <gtest/gtest.h>

#include "tests/e2e/OrblisRun.h"

namespace orblis::testing {
namespace {

using QuitTest = OrblisRun;

void AnswerQuestion(ScreenSession& session, const std::string& answer) {
    session.SendKeys(keys::Esc);
    ASSERT_TRUE(session.WaitForText(25, "終了しますか？(y/n)")) << session.Dump();
    session.SendKeys(answer);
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
