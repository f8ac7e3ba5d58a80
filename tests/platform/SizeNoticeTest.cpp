#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/SizeNotice.h"
#include "tests/fixtures/TempDir.h"
#include "tests/platform/InChild.h"

namespace orblis::platform {
namespace {

struct NoticeCase {
    int Height;
    int Width;
    int TmuxStatusRows;
    std::vector<std::string> Lines;
};

void PrintTo(const NoticeCase& c, std::ostream* out) {
    *out << c.Width << "x" << c.Height << " with " << c.TmuxStatusRows << " tmux status rows";
}

class SizeNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(SizeNotice, SaysTheSizesAndHowToLeaveWithinTheTerminal) {
    const NoticeCase& c = GetParam();
    EXPECT_EQ(SizeNoticeLines(c.Height, c.Width, c.TmuxStatusRows), c.Lines);
}

const std::string Hint = "The tmux status line takes a row: \"tmux set status off\" gives it back.";

INSTANTIATE_TEST_SUITE_P(
    Table, SizeNotice,
    ::testing::Values(
        NoticeCase{
            23,
            80,
            0,
            {"ORBLIS needs a terminal of at least 80x24 (this one is 80x23). Ctrl+\\ quits."}},
        // The status line off gives the row that is missing.
        NoticeCase{23,
                   80,
                   1,
                   {"ORBLIS needs a terminal of at least 80x24 (this one is 80x23). Ctrl+\\ quits.",
                    Hint}},
        NoticeCase{
            22,
            100,
            2,
            {"ORBLIS needs a terminal of at least 80x24 (this one is 100x22). Ctrl+\\ quits.",
             "The tmux status line takes 2 rows: \"tmux set status off\" gives them back."}},
        // Rows enough: the status line is not what is missing.
        NoticeCase{
            24,
            79,
            1,
            {"ORBLIS needs a terminal of at least 80x24 (this one is 79x24). Ctrl+\\ quits."}},
        // Too narrow as well, or too low even without the status line: the
        // status line off would not bring the screen back.
        NoticeCase{
            23,
            79,
            1,
            {"ORBLIS needs a terminal of at least 80x24 (this one is 79x23). Ctrl+\\ quits."}},
        NoticeCase{
            10,
            100,
            1,
            {"ORBLIS needs a terminal of at least 80x24 (this one is 100x10). Ctrl+\\ quits."}},
        NoticeCase{
            22,
            80,
            1,
            {"ORBLIS needs a terminal of at least 80x24 (this one is 80x22). Ctrl+\\ quits."}},
        NoticeCase{
            10,
            40,
            0,
            {"ORBLIS needs a terminal of at least", "80x24 (this one is 40x10). Ctrl+\\ quits."}},
        NoticeCase{
            2,
            40,
            0,
            {"ORBLIS needs a terminal of at least", "80x24 (this one is 40x2). Ctrl+\\ quits."}},
        NoticeCase{5, 3, 0, {"ORB", "LIS", "nee", "ds", "a"}}, NoticeCase{1, 1, 0, {"O"}},
        NoticeCase{0, 80, 0, {}}, NoticeCase{24, 0, 0, {}}));

// The rows an environment of tmux and TERM makes TmuxStatusRows answer, asked
// in a child whose environment that is.
std::string RowsWith(const char* tmux, const char* pane, const char* term) {
    return testing::InChild([&] {
        tmux != nullptr ? setenv("TMUX", tmux, 1) : unsetenv("TMUX");
        pane != nullptr ? setenv("TMUX_PANE", pane, 1) : unsetenv("TMUX_PANE");
        setenv("TERM", term, 1);
        return std::to_string(TmuxStatusRows());
    });
}

TEST(TmuxStatusRows, AsksTheTmuxThatTmuxNamesForItsStatusLine) {
    testing::TempDir dir;
    const std::string socket = (dir.Path() / "tmux").string();
    const auto tmux = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"tmux", "-S", socket, "-f", "/dev/null"});
        return testing::RunProgram(arguments);
    };
    ASSERT_EQ(tmux({"new-session", "-d", "-x", "80", "-y", "24", "sleep 60"}).Status, 0);
    // The server ends with the test, whichever way it ends.
    struct Server {
        std::function<void()> End;
        ~Server() { End(); }
    } server{[&] { tmux({"kill-server"}); }};
    testing::RunResult pane = tmux({"display-message", "-p", "#{pane_id}"});
    ASSERT_EQ(pane.Status, 0) << pane.Err;
    pane.Out.erase(pane.Out.find_last_not_of('\n') + 1);
    // $TMUX is the socket, the server's process and the session.
    const std::string variable = socket + ",1,0";
    const struct {
        const char* Status;
        std::string Rows;
    } settings[] = {{"on", "1"}, {"off", "0"}, {"3", "3"}};
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting.Status);
        ASSERT_EQ(tmux({"set-option", "-g", "status", setting.Status}).Status, 0);
        EXPECT_EQ(RowsWith(variable.c_str(), pane.Out.c_str(), "tmux-256color"), setting.Rows);
        EXPECT_EQ(RowsWith(variable.c_str(), nullptr, "screen"), setting.Rows);
    }
    server.End();
    server.End = [] {};

    // A tmux that does not answer, and a terminal of tmux's type without
    // $TMUX (ssh from inside tmux): one row, as tmux has by default.
    EXPECT_EQ(RowsWith(variable.c_str(), nullptr, "tmux-256color"), "1");
    EXPECT_EQ(RowsWith(nullptr, nullptr, "tmux-256color"), "1");
    EXPECT_EQ(RowsWith(nullptr, nullptr, "xterm-256color"), "0");
    EXPECT_EQ(RowsWith("", nullptr, "xterm-256color"), "0");
}

}  // namespace
}  // namespace orblis::platform
