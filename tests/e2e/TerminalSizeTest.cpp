// A terminal smaller than 80x25 shows one notice; the screen comes back whole,
// with the state it had, as soon as the terminal is large enough.

#include <gtest/gtest.h>

#include "tests/e2e/OrblisRun.h"

namespace orblis::testing {
namespace {

using TerminalSizeTest = OrblisRun;

constexpr const char* Notice = "ORBLIS needs a terminal of at least 80x25";

TEST_F(TerminalSizeTest, TooSmallAtStartShowsTheNoticeUntilTheTerminalGrows) {
    const FinishedScreen expected = MakeSampleDisc();
    auto session = StartOrblis(24, 79);
    ASSERT_TRUE(session->WaitForText(1, Notice)) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    EXPECT_EQ(session->Row(1, true),
              "ORBLIS needs a terminal of at least 80x25 (this one is 79x24). Ctrl+\\ quits.");
    for (int row = 2; row <= 24; ++row) {
        EXPECT_EQ(session->Row(row, true), "") << session->Dump();
    }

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
    } tooSmall[] = {{24, 80}, {25, 79}, {10, 40}};
    for (const Size& size : tooSmall) {
        SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.cols));
        session->Resize(size.rows, size.cols);
        // A terminal narrower than the notice shows what fits of it.
        ASSERT_TRUE(session->WaitForText(1, "ORBLIS needs a terminal")) << session->Dump();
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

}  // namespace
}  // namespace orblis::testing
