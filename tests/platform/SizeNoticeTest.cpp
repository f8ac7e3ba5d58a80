#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SizeNotice.h"

namespace orblis::platform {
namespace {

struct NoticeCase {
    int Height;
    int Width;
    bool Tmux;
    std::vector<std::string> Lines;
};

void PrintTo(const NoticeCase& c, std::ostream* out) {
    *out << c.Width << "x" << c.Height << (c.Tmux ? " inside tmux" : "");
}

class SizeNotice : public testing::TestWithParam<NoticeCase> {};

TEST_P(SizeNotice, SaysTheSizesAndHowToLeaveWithinTheTerminal) {
    const NoticeCase& c = GetParam();
    EXPECT_EQ(SizeNoticeLines(c.Height, c.Width, c.Tmux), c.Lines);
}

const std::string Hint = "The tmux status line takes a row: \"tmux set status off\" gives it back.";

INSTANTIATE_TEST_SUITE_P(
    Table, SizeNotice,
    testing::Values(
        NoticeCase{
            24,
            80,
            false,
            {"ORBLIS needs a terminal of at least 80x25 (this one is 80x24). Ctrl+\\ quits."}},
        NoticeCase{24,
                   80,
                   true,
                   {"ORBLIS needs a terminal of at least 80x25 (this one is 80x24). Ctrl+\\ quits.",
                    Hint}},
        // Rows enough: the status line is not what is missing.
        NoticeCase{
            25,
            79,
            true,
            {"ORBLIS needs a terminal of at least 80x25 (this one is 79x25). Ctrl+\\ quits."}},
        NoticeCase{
            10,
            100,
            true,
            {"ORBLIS needs a terminal of at least 80x25 (this one is 100x10). Ctrl+\\ quits.",
             Hint}},
        NoticeCase{
            10,
            40,
            true,
            {"ORBLIS needs a terminal of at least", "80x25 (this one is 40x10). Ctrl+\\ quits.",
             "The tmux status line takes a row: \"tmux", "set status off\" gives it back."}},
        NoticeCase{
            2,
            40,
            false,
            {"ORBLIS needs a terminal of at least", "80x25 (this one is 40x2). Ctrl+\\ quits."}},
        NoticeCase{5, 3, false, {"ORB", "LIS", "nee", "ds", "a"}}, NoticeCase{1, 1, false, {"O"}},
        NoticeCase{0, 80, false, {}}, NoticeCase{24, 0, false, {}}));

}  // namespace
}  // namespace orblis::platform
