// ORBLIS under the terminal types of tmux and GNU screen, whose entries list
// neither the keypad's Enter nor many of the keys that the terminals around
// them pass on: keys in the forms those terminals send, a stop from outside
// and the shell's fg, a terminal shrunk and grown again. And terminal types
// that cannot show the screen at all.

#include <signal.h>
#include <sys/types.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/BrowsingDisc.h"
#include "tests/e2e/FaultChecks.h"

namespace orblis::testing {
namespace {

namespace fs = std::filesystem;

// The field of /proc/PID/stat after the command name: 1 is the state, 2 the
// parent's process id. Empty when the process is gone.
std::string StatField(pid_t pid, int field) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t name = text.rfind(')');
    if (name == std::string::npos) return "";
    std::istringstream fields(text.substr(name + 2));
    std::string value;
    for (int i = 1; i <= field && fields >> value; ++i) {
    }
    return value;
}

// The process whose parent is parent and whose program is named name; -1.
pid_t ChildNamed(pid_t parent, const std::string& name) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string id = entry.path().filename();
        if (id.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(id);
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        std::getline(comm, command);
        if (command == name && StatField(pid, 2) == std::to_string(parent)) return pid;
    }
    return -1;
}

// The bytes the process has read so far (its terminal input, while idle).
long long BytesRead(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return -1;
}

class TerminalFamiliesTest : public BrowsingDisc,
                             public ::testing::WithParamInterface<const char*> {
protected:
    std::map<std::string, std::string> Environment() const { return {{"TERM", GetParam()}}; }
    bool Tmux() const { return std::string(GetParam()).starts_with("tmux"); }

    // The notice of a terminal of rows x cols as it should stand, every row.
    std::vector<std::string> Notice(int rows, int cols) const {
        std::vector<std::string> screen(static_cast<size_t>(rows));
        screen[0] = "ORBLIS needs a terminal of at least 80x24 (this one is " +
                    std::to_string(cols) + "x" + std::to_string(rows) + "). Ctrl+\\ quits.";
        // A tmux of this type that cannot be asked has its status line on;
        // turned off, it gives back the row that is missing.
        if (Tmux() && rows == 23 && cols >= 80) {
            screen[1] = "The tmux status line takes a row: \"tmux set status off\" gives it back.";
        }
        return screen;
    }
};

TEST_P(TerminalFamiliesTest, KeypadKeysInApplicationModeAct) {
    auto session = StartBrowsing(Environment());
    // The program asks for application mode; the keypad then sends ESC O
    // and a letter, which the tmux and screen entries do not list.
    EXPECT_NE(session->RawOutput().find("\x1b="), std::string::npos);
    session->SendKeys("\x1bOk");  // keypad +: the page's last row
    ASSERT_TRUE(WaitShows(*session, ScreenOf("", 1, 18)));
    session->SendKeys("\x1bOm");  // keypad -: its first row
    ASSERT_TRUE(WaitShows(*session, ScreenOf("", 1, 1)));
    session->SendKey(Key::Down);
    session->SendKey(Key::Down);
    session->SendKeys("\x1bOM");  // keypad Enter on AA
    EXPECT_TRUE(WaitShows(*session, ScreenOf("AA")));
}

TEST_P(TerminalFamiliesTest, SequencesTheEntryDoesNotListDoNothing) {
    auto session = StartBrowsing(Environment());
    // Alt+a, xterm's End in both cursor modes, keypad 5, VT220 F13, Help and
    // Do, an Alt+Shift+P: none of them opens the quit question or acts. The
    // cursor move after them shows when they have been read.
    session->SendKeys(
        "\x1b"
        "a");
    session->SendKeys("\x1b[F");
    session->SendKeys("\x1bOF\x1b[E\x1b[25~\x1b[28~\x1b[29~");
    session->SendKeys(
        "\x1b"
        "P");
    session->SendKey(Key::Down);
    EXPECT_TRUE(WaitShows(*session, ScreenOf("", 1, 2)));
}

// Run from a shell with job control, as a user would: stopped from outside
// (kill -TSTP), continued with fg.
TEST_P(TerminalFamiliesTest, StoppedFromOutsideAndContinuedTheTerminalIsTakenBack) {
    SessionOptions options;
    options.Argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
    options.WorkingDirectory = work;
    options.Environment = {
        {"TERM", GetParam()}, {"PS1", "$ "}, {"HISTFILE", "/dev/null"}, {"SHELL", "/bin/sh"}};
    options.Unset = {"KELVAR_DISC", "PROMPT_COMMAND"};
    ScreenSession shell(options);
    ASSERT_TRUE(shell.WaitForTextAnywhere("$")) << shell.Dump();
    shell.SendKeys(std::string(ORBLIS_BINARY) + " " + image.string() + "\r");
    ASSERT_TRUE(WaitForBrowsingScreen(shell)) << shell.Dump();
    const pid_t orblis = ChildNamed(shell.Pid(), "orblis");
    ASSERT_GT(orblis, 0);
    // Whatever happens below, no stopped orblis is left behind.
    struct Reaper {
        pid_t Pid;
        pid_t Parent;
        ~Reaper() {
            if (StatField(Pid, 2) == std::to_string(Parent)) ::kill(Pid, SIGKILL);
        }
    } reaper{orblis, shell.Pid()};

    ::kill(orblis, SIGTSTP);
    ASSERT_TRUE(shell.WaitFor([&](const ScreenSession& s) {
        return !s.AlternateScreen() && StatField(orblis, 1) == "T" &&
               s.Row(s.Cursor().first).find('$') == 0;
    })) << shell.Dump();
    const size_t stopped = shell.RawOutput().size();

    shell.SendKeys("fg\r");
    ASSERT_TRUE(WaitShows(shell, ScreenOf("")));
    EXPECT_TRUE(shell.AlternateScreen());
    // Keypad transmit mode again, so that the keys come in the forms the
    // program asked for.
    EXPECT_NE(shell.RawOutput().find("\x1b[?1h\x1b=", stopped), std::string::npos);
    shell.SendKey(Key::Down);
    shell.SendKey(Key::Down);
    ASSERT_TRUE(WaitShows(shell, ScreenOf("", 1, 3)));
    shell.SendKeys(keys::Enter);
    ASSERT_TRUE(WaitShows(shell, ScreenOf("AA")));

    shell.SendKeys("q");
    ASSERT_TRUE(shell.WaitForTextAnywhere("終了しました。")) << shell.Dump();
    shell.SendKeys("exit\r");
    EXPECT_EQ(shell.WaitExit(), 0);
}

TEST_P(TerminalFamiliesTest, ShrunkTheTerminalShowsACleanNoticeAndGrownTheSameScreen) {
    auto session = StartBrowsing(Environment());
    session->SendKey(Key::Down);
    const FinishedScreen before = ScreenOf("", 1, 2);
    ASSERT_TRUE(WaitShows(*session, before));

    struct Size {
        int Rows, Cols;
    };
    // From the screen, and from one notice to the next: each time the whole
    // terminal shows the notice alone.
    for (const std::vector<Size>& sizes : std::vector<std::vector<Size>>{
             {{10, 100}}, {{23, 80}}, {{25, 79}, {23, 80}}, {{23, 120}, {12, 90}}}) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::to_string(size.Cols) + "x" + std::to_string(size.Rows));
            session->Resize(size.Rows, size.Cols);
            // Cells the program never wrote there: a terminal that keeps or
            // reflows its lines across a resize shows such remains.
            session->TerminalDraws("\x1b[" + std::to_string(size.Rows / 2) + ";" +
                                   std::to_string(size.Cols - 5) + "Hstale\x1b[1;1H");
            const std::vector<std::string> notice = Notice(size.Rows, size.Cols);
            ASSERT_TRUE(session->WaitFor(
                [&](const ScreenSession& s) { return bool(ScreenRowsAre(s, notice)); }));
            ASSERT_TRUE(session->WaitStable());
            EXPECT_TRUE(ScreenRowsAre(*session, notice));
        }
        // Keys typed meanwhile are read and dropped, not kept for later.
        const long long read = BytesRead(session->Pid());
        const std::string typed = "\x1bOB\x1b[6~\tq";
        session->SendKeys(typed);
        ASSERT_TRUE(session->WaitFor([&](const ScreenSession&) {
            return BytesRead(session->Pid()) >= read + long(typed.size());
        }));
        session->Resize(25, 80);
        ASSERT_TRUE(WaitShows(*session, before));
        ASSERT_TRUE(session->Running());
    }
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalFamiliesTest, ::testing::Values("tmux-256color", "screen"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// A terminal type without cursor addressing, or one terminfo does not know,
// is refused before anything is written to the terminal or the directory.
using RefusedTerminalTest = BrowsingDisc;

TEST_F(RefusedTerminalTest, ATerminalThatCannotShowTheScreenIsRefusedWithStatus2) {
    struct Refusal {
        std::string Type;
        std::string Line;
    } refusals[] = {
        {"dumb", "orblis: cannot use the terminal: the terminal type dumb cannot move the cursor"},
        {"no-such-terminal",
         "orblis: cannot use the terminal: unknown terminal type no-such-terminal"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.Type);
        auto session = StartOrblis(25, 80, {{"TERM", refusal.Type}});
        EXPECT_EQ(session->WaitExit(), 2);
        EXPECT_EQ(session->RawOutput(), refusal.Line + "\r\n");
        EXPECT_TRUE(NamesIn(work).empty());
    }
}

}  // namespace
}  // namespace orblis::testing
