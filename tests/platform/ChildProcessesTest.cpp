#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/Texts.h"
#include "platform/ChildProcesses.h"
#include "platform/CommandLine.h"
#include "platform/ShellStartup.h"
#include "platform/ShiftJisEncoding.h"
#include "platform/Signals.h"
#include "platform/Terminal.h"
#include "screen/Console.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestNames.h"
#include "tests/platform/InChild.h"

namespace orblis::platform {
namespace {

using orblis::testing::ReadFile;
using orblis::testing::TempDir;
namespace fs = std::filesystem;

// ---------------------------------------------------------------- parsing

struct ParseCase {
    const char* Text;
    std::optional<CommandLine> Expected;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << '"' << c.Text << '"'; }

class ParseCommandLineTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTable, SplitsWordsAndRedirection) {
    const ParseCase& c = GetParam();
    const std::optional<CommandLine> got = ParseCommandLine(c.Text);
    ASSERT_EQ(got.has_value(), c.Expected.has_value());
    if (!got) return;
    EXPECT_EQ(got->Program, c.Expected->Program);
    EXPECT_EQ(got->Arguments, c.Expected->Arguments);
    EXPECT_EQ(got->Output, c.Expected->Output);
}

CommandLine Line(std::string program, std::vector<std::string> arguments,
                 std::optional<std::string> output = std::nullopt) {
    return CommandLine{std::move(program), std::move(arguments), std::move(output)};
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseCommandLineTable,
    ::testing::Values(
        ParseCase{"kelvar.exe orblis$.tmp>nul", Line("kelvar.exe", {"orblis$.tmp"}, "nul")},
        ParseCase{"kelvar.exe orblis$.tmp > NUL", Line("kelvar.exe", {"orblis$.tmp"}, "NUL")},
        ParseCase{"kelvar.exe >nul orblis$.tmp", Line("kelvar.exe", {"orblis$.tmp"}, "nul")},
        ParseCase{"  kelvar.exe\ta   b  ", Line("kelvar.exe", {"a", "b"})},
        ParseCase{"prog", Line("prog", {})}, ParseCase{"prog>out.txt", Line("prog", {}, "out.txt")},
        ParseCase{"prog a>>log.txt", std::nullopt}, ParseCase{"prog >a >b", Line("prog", {}, "b")},
        ParseCase{"prog $HOME *.c `x` ;", Line("prog", {"$HOME", "*.c", "`x`", ";"})},
        ParseCase{"prog >", std::nullopt}, ParseCase{"prog >>", std::nullopt},
        ParseCase{"prog > > x", std::nullopt}, ParseCase{">nul", std::nullopt},
        ParseCase{"", std::nullopt}, ParseCase{" \t ", std::nullopt}),
    // Lines that differ only in their punctuation would share a name.
    [](const auto& info) {
        return std::to_string(info.index) + "_" + orblis::testing::TestNameOf(info.param.Text);
    });

TEST(CommandLine, NulInAnyCaseIsTheNullDevice) {
    for (const char* name : {"nul", "NUL", "Nul", "nUL"}) EXPECT_TRUE(IsNullDevice(name)) << name;
    for (const char* name : {"null", "nul.txt", "nu", ""}) EXPECT_FALSE(IsNullDevice(name)) << name;
}

// ------------------------------------------------------------ program lookup

void MakeProgram(const fs::path& path, const std::string& script) {
    orblis::testing::WriteFile(path, script);
    fs::permissions(path, fs::perms::owner_all);
}

TEST(FindProgram, LooksBesideTheExecutableThenOnPathAsDosWould) {
    TempDir dir;
    const fs::path own = dir.MakeDir("own");
    const fs::path first = dir.MakeDir("first");
    const fs::path second = dir.MakeDir("second");
    MakeProgram(own / "both", "#!/bin/sh\n");
    MakeProgram(own / "both.exe", "#!/bin/sh\n");
    MakeProgram(own / "dotexe.exe", "#!/bin/sh\n");
    MakeProgram(second / "both", "#!/bin/sh\n");
    MakeProgram(second / "onpath", "#!/bin/sh\n");
    MakeProgram(second / "UPPER", "#!/bin/sh\n");
    orblis::testing::WriteFile(first / "onpath", "not executable");
    dir.MakeDir("first/dirname");
    MakeProgram(second / "dirname", "#!/bin/sh\n");
    const std::string path = first.string() + ":" + second.string();

    EXPECT_EQ(FindProgram("both.exe", own, path), (own / "both").string());
    EXPECT_EQ(FindProgram("dotexe.exe", own, path), (own / "dotexe.exe").string());
    EXPECT_EQ(FindProgram("both.exe", "", path), (second / "both").string());
    EXPECT_EQ(FindProgram("onpath.exe", own, path), (second / "onpath").string());
    EXPECT_EQ(FindProgram("UPPER.EXE", own, path), (second / "UPPER").string());
    EXPECT_EQ(FindProgram("dirname", own, path), (second / "dirname").string());
    EXPECT_EQ(FindProgram("missing.exe", own, path), std::nullopt);
    EXPECT_EQ(FindProgram("onpath", own, ""), std::nullopt);
    EXPECT_EQ(FindProgram((own / "both.exe").string(), "", ""), (own / "both").string());
}

// ------------------------------------------------------------------ running

// A program on PATH that tells on standard error what it got.
constexpr const char* ChildScript =
    "#!/bin/sh\n"
    "echo \"out: $*\"\n"
    "case \"$1\" in\n"
    "  status) echo 'first line' >&2; echo 'second line' >&2; exit 3 ;;\n"
    "  japanese) printf '\\345\\260\\216 A.TXT \\360\\237\\230\\200 \\377\\r\\n' >&2 ;;\n"
    "  stdin) if read line; then echo \"read $line\" >&2; else echo 'end of input' >&2; fi ;;\n"
    "  group) read -r pid comm state ppid pgrp rest < /proc/$$/stat; echo \"$pid $pgrp\" >&2 ;;\n"
    "  killed) kill -TERM $$ ;;\n"
    "  chatty) echo 'chatty' >&2; yes 'more and more' | head -n 100000 >&2 ;;\n"
    "  stop) echo 'stopping' >&2; kill -QUIT $PPID; sleep 30; echo 'after the stop' >&2; exit 5 "
    ";;\n"
    "  progress) echo \"fd=$KELVAR_PROGRESS_FD\" >&2; [ -n \"$KELVAR_PROGRESS_FD\" ] && "
    "printf '1 2 100 200 50 A;1\\n' >&\"$KELVAR_PROGRESS_FD\"; sleep 0.6 ;;\n"
    "  disc) echo \"disc=$KELVAR_DISC in=$(readlink /proc/$$/fd/0) out=$(readlink /proc/$$/fd/1)\" "
    ">&2 ;;\n"
    "  linger) echo $$ > linger.pid.new; mv linger.pid.new linger.pid; exec sleep 30 ;;\n"
    "esac\n";

class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeProgram(dir_ / "orblis-test-child", ChildScript);
        const char* path = std::getenv("PATH");
        oldPath_ = path != nullptr ? path : "/usr/bin:/bin";
        ::setenv("PATH", (dir_.Path().string() + ":" + oldPath_).c_str(), 1);
        oldDirectory_ = fs::current_path();
        fs::current_path(dir_.Path());
    }
    void TearDown() override {
        ::setenv("PATH", oldPath_.c_str(), 1);
        fs::current_path(oldDirectory_);
    }

    // Runs line with this process's standard output going to a file, so a
    // test can see what the child wrote there.
    CommandResult RunCapturingOutput(const std::string& line, std::string& output) {
        const fs::path capture = dir_ / "captured-stdout";
        std::fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        const int fd = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
        CommandResult result;
        try {
            result = interpreter_.Run(line);
        } catch (...) {
            ::dup2(saved, STDOUT_FILENO);
            ::close(saved);
            throw;
        }
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        output = ReadFile(capture);
        return result;
    }

    TempDir dir_;
    std::string oldPath_;
    fs::path oldDirectory_;
    Console console_;
    Terminal terminal_{console_};  // never started: Present does nothing
    ChildProcesses interpreter_{terminal_};
};

TEST_F(RunTest, StandardOutputToNulIsDiscardedAndTheFirstErrorLineKept) {
    std::string output;
    const CommandResult result = RunCapturingOutput("orblis-test-child.exe status>nul", output);
    EXPECT_EQ(result.ExitStatus, 3);
    EXPECT_EQ(result.FirstErrorLine, "first line");
    EXPECT_EQ(output, "");
}

TEST_F(RunTest, StandardOutputCanGoToAFile) {
    interpreter_.Run("orblis-test-child.exe a b >out.txt");
    EXPECT_EQ(ReadFile(dir_ / "out.txt"), "out: a b\n");
    interpreter_.Run("orblis-test-child.exe c>out.txt");
    EXPECT_EQ(ReadFile(dir_ / "out.txt"), "out: c\n");
}

TEST_F(RunTest, ErrorLineIsConvertedFromUtf8ToShiftJis) {
    const CommandResult result = interpreter_.Run("orblis-test-child.exe japanese>nul");
    EXPECT_EQ(result.ExitStatus, 0);
    // The emoji (two columns) and the stray byte have no CP932 form.
    EXPECT_EQ(result.FirstErrorLine, "\x93\xB1 A.TXT \x81\xAC \xFF");
}

TEST_F(RunTest, ChildReadsTheNullDevice) {
    EXPECT_EQ(interpreter_.Run("orblis-test-child.exe stdin>nul").FirstErrorLine, "end of input");
}

TEST_F(RunTest, ChildRunsInAProcessGroupOfItsOwn) {
    const std::string report = interpreter_.Run("orblis-test-child.exe group>nul").FirstErrorLine;
    const size_t space = report.find(' ');
    ASSERT_NE(space, std::string::npos) << report;
    EXPECT_EQ(report.substr(0, space), report.substr(space + 1));
    EXPECT_NE(std::stol(report.substr(space + 1)), static_cast<long>(::getpgrp()));
}

TEST_F(RunTest, KilledChildGives128PlusTheSignalAndTheSignal) {
    const CommandResult killed = interpreter_.Run("orblis-test-child.exe killed>nul");
    EXPECT_EQ(killed.ExitStatus, 128 + SIGTERM);
    EXPECT_EQ(killed.Signal, SIGTERM);
    EXPECT_EQ(interpreter_.Run("orblis-test-child.exe status>nul").Signal, 0);
}

TEST_F(RunTest, ChattyChildDoesNotBlockOnItsStandardError) {
    const auto start = std::chrono::steady_clock::now();
    const CommandResult result = interpreter_.Run("orblis-test-child.exe chatty>nul");
    EXPECT_EQ(result.FirstErrorLine, "chatty");
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(RunTest, MissingProgramCannotRun) {
    try {
        interpreter_.Run("no-such-orblis-program.exe orblis$.tmp>nul");
        FAIL() << "no error";
    } catch (const PlatformError& error) {
        // By the name it would be installed under, and where it was looked for.
        EXPECT_EQ(std::string(error.what()),
                  "cannot run no-such-orblis-program: not found beside "
                  "orblis (" +
                      ExecutableDirectory() + ") or on PATH");
    }
}

TEST_F(RunTest, OutputFileThatCannotBeMadeIsAnError) {
    try {
        interpreter_.Run("orblis-test-child.exe status>no-such-directory/out.txt");
        FAIL() << "no error";
    } catch (const PlatformError& error) {
        EXPECT_STREQ(error.what(),
                     "cannot create no-such-directory/out.txt: No such file or directory");
    }
}

// The image check's way of running the reader: null input and output, the
// first error line as written, how the child ended.
TEST_F(RunTest, RunQuietlyGivesTheFirstErrorLineAndHowTheChildEnded) {
    ::setenv("KELVAR_DISC", "/from/the/environment", 1);
    const std::string child = (dir_ / "orblis-test-child").string();
    struct Case {
        const char* Argument;
        int ExitStatus;
        int Signal;
        std::string FirstErrorLine;
    } cases[] = {
        {"status", 3, 0, "first line"},
        {"killed", 128 + SIGTERM, SIGTERM, ""},
        {"disc", 0, 0, "disc=image.iso in=/dev/null out=/dev/null"},
        {"japanese", 0, 0, "\xE5\xB0\x8E A.TXT \xF0\x9F\x98\x80 \xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Argument);
        const ChildOutcome outcome =
            RunQuietly(child, {"orblis-test-child", c.Argument}, {"KELVAR_DISC=image.iso"});
        EXPECT_EQ(outcome.ExitStatus, c.ExitStatus);
        EXPECT_EQ(outcome.Signal, c.Signal);
        EXPECT_EQ(outcome.FirstErrorLine, c.FirstErrorLine);
    }
    ::unsetenv("KELVAR_DISC");
}

// A wait that fails for another reason than a signal is no exit: with SIGCHLD
// ignored the child is reaped unseen and waitpid fails with ECHILD.
TEST_F(RunTest, AFailedWaitIsAnErrorAndNeverASuccess) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &before), 0);
    const std::string child = (dir_ / "orblis-test-child").string();
    std::string error;
    try {
        RunQuietly(child, {"orblis-test-child"}, {});
    } catch (const PlatformError& e) {
        error = e.what();
    }
    ::sigaction(SIGCHLD, &before, nullptr);
    EXPECT_EQ(error, "cannot wait for " + child + ": No child processes");
}

TEST_F(RunTest, RunQuietlyOfAProgramThatCannotStartIsAnError) {
    const std::string missing = (dir_ / "no-such-program").string();
    try {
        RunQuietly(missing, {"no-such-program"}, {});
        FAIL() << "no error";
    } catch (const PlatformError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot run " + missing + ": No such file or directory");
    }
}

// The forced-stop mark is process-wide and stays set: this runs in a process
// of its own. The stop ends the child (and its sleep, in its group) at once.
TEST_F(RunTest, ForcedStopDuringTheRunEndsTheChildAndStaysMarked) {
    const std::string report = orblis::testing::InChild([this] {
        InstallSignalHandlers();
        const CommandResult result = interpreter_.Run("orblis-test-child.exe stop>nul");
        return "signal " + std::to_string(result.Signal) + ", line " + result.FirstErrorLine +
               ", marked " + (ForcedStopPending() ? "yes" : "no");
    });
    EXPECT_EQ(report, "signal " + std::to_string(SIGTERM) + ", line stopping, marked yes");
}

// Whether the process pid has ended: gone, or a zombie not yet reaped.
bool Ended(pid_t pid) {
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    if (!fs::exists(stat)) return true;
    const std::string text = ReadFile(stat);
    const auto close = text.rfind(')');
    return close == std::string::npos || text.compare(close, 4, ") Z ") == 0;
}

// A program run for ORBLIS ends with it, however ORBLIS ends: here ORBLIS is
// a process of its own, killed outright while the program runs.
TEST_F(RunTest, TheProgramEndsWhenOrblisIsKilled) {
    const pid_t orblis = ::fork();
    ASSERT_GE(orblis, 0);
    if (orblis == 0) {
        interpreter_.Run("orblis-test-child.exe linger>nul");
        ::_exit(0);
    }
    const fs::path report = dir_ / "linger.pid";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline) {
        ::usleep(1000);
    }
    ASSERT_TRUE(fs::exists(report)) << "the program never ran";
    const pid_t program = pid_t(std::stol(ReadFile(report)));
    ASSERT_EQ(::kill(orblis, SIGKILL), 0);
    ASSERT_EQ(::waitpid(orblis, nullptr, 0), orblis);
    const auto killed = std::chrono::steady_clock::now();
    while (!Ended(program) &&
           std::chrono::steady_clock::now() < killed + std::chrono::seconds(10)) {
        ::usleep(1000);
    }
    EXPECT_TRUE(Ended(program)) << "the program went on without ORBLIS";
    if (!Ended(program)) ::kill(program, SIGKILL);
}

// The reader's reports reach the display given, on descriptor 3.
TEST_F(RunTest, AProgressDisplayGetsTheChildsReports) {
    struct Recorder : ProgressDisplay {
        void ShowProgress(const ReaderProgress& progress) override { Shown.push_back(progress); }
        std::vector<ReaderProgress> Shown;
    } recorder;
    const CommandResult result = interpreter_.Run("orblis-test-child.exe progress>nul", &recorder);
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.FirstErrorLine, "fd=3");
    ASSERT_EQ(recorder.Shown.size(), 1u);
    EXPECT_EQ(recorder.Shown[0].Name, "A;1");
    EXPECT_EQ(recorder.Shown[0].BytesDone, 100);
    // Without a display there is no channel.
    ::unsetenv("KELVAR_PROGRESS_FD");
    EXPECT_EQ(interpreter_.Run("orblis-test-child.exe progress>nul").FirstErrorLine, "fd=");
}

// ------------------------------------------------------------ shell startup

TEST(ShellStartup, EveryOtherCaseFormOfExitIsAnAlias) {
    const std::string aliases = ExitAliases();
    EXPECT_TRUE(aliases.starts_with("alias EXIT=exit ") ||
                aliases.find(" EXIT=exit") != std::string::npos);
    for (const char* form : {"EXIT", "Exit", "eXiT", "exiT", "EXIt"}) {
        EXPECT_NE(aliases.find(std::string(" ") + form + "=exit"), std::string::npos) << form;
    }
    EXPECT_EQ(aliases.find(" exit=exit"), std::string::npos);
    EXPECT_EQ(std::count(aliases.begin(), aliases.end(), '='), 15);
}

TEST(ShellStartup, FamilyFollowsTheShellsName) {
    EXPECT_EQ(FamilyOfShell("/bin/bash"), ShellFamily::Bash);
    EXPECT_EQ(FamilyOfShell("-bash"), ShellFamily::Bash);
    EXPECT_EQ(FamilyOfShell("/usr/bin/zsh"), ShellFamily::Zsh);
    for (const char* shell : {"/bin/sh", "/bin/dash", "/bin/mksh", "/usr/bin/ksh93", "posh"}) {
        EXPECT_EQ(FamilyOfShell(shell), ShellFamily::Posix) << shell;
    }
    for (const char* shell : {"/usr/bin/fish", "/bin/tcsh", "/opt/bashful"}) {
        EXPECT_EQ(FamilyOfShell(shell), ShellFamily::Other) << shell;
    }
}

TEST(ShellStartup, QuotingKeepsTextLiteral) {
    EXPECT_EQ(ShellQuote("/home/a b/.shrc"), "'/home/a b/.shrc'");
    EXPECT_EQ(ShellQuote("it's $HOME"), "'it'\\''s $HOME'");
}

// ------------------------------------------------------- interactive shells

// One run of a test body in a child process on a pseudo-terminal: each step
// waits until the output holds Expect, then types Send.
struct PtyStep {
    std::string Expect;
    std::string Send;
};
struct PtyRun {
    std::string Output;
    int Status = -1;
    bool TimedOut = false;
};

PtyRun RunOnPty(const std::function<void()>& body, const std::vector<PtyStep>& steps) {
    PtyRun run;
    std::fflush(stdout);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty";
        return run;
    }
    if (pid == 0) {
        try {
            body();
        } catch (const std::exception& error) {
            std::printf("error: %s\n", error.what());
            std::fflush(stdout);
            ::_exit(2);
        }
        std::printf("back in orblis\n");
        std::fflush(stdout);
        ::_exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    size_t step = 0;
    size_t searchFrom = 0;
    for (;;) {
        if (step < steps.size()) {
            const size_t at = run.Output.find(steps[step].Expect, searchFrom);
            if (at != std::string::npos) {
                searchFrom = at + steps[step].Expect.size();
                const std::string& send = steps[step].Send;
                if (::write(master, send.data(), send.size()) < 0) break;
                ++step;
                continue;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.TimedOut = true;
            break;
        }
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // the child and everything on the terminal have ended
        run.Output.append(buffer, static_cast<size_t>(n));
    }
    ::close(master);
    if (run.TimedOut) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The message the command shell leaves on the screen, as UTF-8.
const std::string HintUtf8 =
    "ORBLIS\xE3\x81\xAB\xE6\x88\xBB\xE3\x82\x8B\xE3\x81\xAB\xE3\x81\xAF"
    "EXIT\xE3\x81\xA8\xE5\x85\xA5\xE5\x8A\x9B\xE3\x81\x97\xE3\x81\xA6"
    "\xE3\x81\x8F\xE3\x81\xA0\xE3\x81\x95\xE3\x81\x84\xE3\x80\x82";

class InteractiveTest : public ::testing::Test {
protected:
    // Runs the command shell as the program does, with SHELL set to shell (or
    // unset), HOME and TMPDIR inside the scratch directory.
    PtyRun RunShell(const std::optional<std::string>& shell, const std::vector<PtyStep>& steps,
                    const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        return RunOnPty(
            [&] {
                if (shell) {
                    ::setenv("SHELL", shell->c_str(), 1);
                } else {
                    ::unsetenv("SHELL");
                }
                ::setenv("HOME", home_.c_str(), 1);
                ::setenv("TMPDIR", tmp_.c_str(), 1);
                ::unsetenv("ENV");
                for (const auto& [name, value] : environment)
                    ::setenv(name.c_str(), value.c_str(), 1);
                Console console;
                console.WriteLine(ShellReturnHint);
                Terminal terminal(console);
                ChildProcesses interpreter(terminal);
                const Bytes failure = interpreter.RunInteractive();
                if (!failure.empty()) std::printf("not started: %s\n", failure.c_str());
            },
            steps);
    }

    bool TmpIsEmpty() const { return fs::is_empty(tmp_); }

    TempDir dir_;
    fs::path home_ = dir_.MakeDir("home");
    fs::path tmp_ = dir_.MakeDir("tmp");
};

TEST_F(InteractiveTest, ShellOfAnotherKindIsStartedPlainAfterTheRowsAboveTheCursor) {
    const fs::path shell = dir_ / "plain-shell";
    MakeProgram(shell, "#!/bin/sh\necho \"plain shell with $# arguments, ENV=${ENV-unset}\"\n");
    const PtyRun run = RunShell(shell.string(), {});
    EXPECT_EQ(run.Status, 0) << run.Output;
    EXPECT_EQ(run.Output,
              HintUtf8 + "\r\nplain shell with 0 arguments, ENV=unset\r\nback in orblis\r\n");
    EXPECT_TRUE(TmpIsEmpty());
}

// The run goes on, with the terminal as it was.
TEST_F(InteractiveTest, ShellThatCannotRunSaysWhy) {
    const PtyRun run = RunShell("/no/such/shell", {});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Output,
              "not started: orblis: cannot run /no/such/shell: No such file or directory\r\n"
              "back in orblis\r\n");
}

// The startup files go to /tmp instead; EXIT still leaves.
TEST_F(InteractiveTest, ATmpdirThatCannotBeUsedGivesWayToTmp) {
    orblis::testing::WriteFile(home_ / ".shrc", "PS1='orblis-test-prompt> '\n");
    orblis::testing::WriteFile(dir_ / "a-file", "");
    for (const fs::path& tmpdir : {dir_ / "missing", dir_ / "a-file"}) {
        SCOPED_TRACE(tmpdir.string());
        const PtyRun run =
            RunShell("/bin/dash", {{"orblis-test-prompt> ", "EXIT\r"}},
                     {{"ENV", (home_ / ".shrc").string()}, {"TMPDIR", tmpdir.string()}});
        EXPECT_FALSE(run.TimedOut) << run.Output;
        EXPECT_EQ(run.Status, 0) << run.Output;
        EXPECT_TRUE(run.Output.ends_with("back in orblis\r\n")) << run.Output;
        EXPECT_FALSE(fs::exists(dir_ / "missing"));
    }
}

struct ShellCase {
    const char* Label;
    std::optional<std::string> Shell;
    std::string Leave;  // what the user types at the prompt
};

void PrintTo(const ShellCase& c, std::ostream* out) { *out << c.Label; }

class ShellLeaving : public InteractiveTest, public ::testing::WithParamInterface<ShellCase> {};

// The user's startup file sets the prompt, so the test knows it was read and
// when the shell waits for input.
TEST_P(ShellLeaving, UserStartupRunsAndTheUserLeavesAsOnDos) {
    const ShellCase& c = GetParam();
    const std::string startup = "PS1='orblis-test-prompt> '\n";
    orblis::testing::WriteFile(home_ / ".bashrc", startup);
    orblis::testing::WriteFile(home_ / ".shrc", startup);
    const PtyRun run = RunShell(c.Shell, {{"orblis-test-prompt> ", c.Leave}},
                                {{"ENV", (home_ / ".shrc").string()}});
    EXPECT_FALSE(run.TimedOut) << run.Output;
    EXPECT_EQ(run.Status, 0) << run.Output;
    EXPECT_TRUE(run.Output.starts_with(HintUtf8 + "\r\n")) << run.Output;
    EXPECT_TRUE(run.Output.ends_with("back in orblis\r\n")) << run.Output;
    EXPECT_TRUE(TmpIsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellLeaving,
                         ::testing::Values(ShellCase{"bash EXIT", "/bin/bash", "EXIT\r"},
                                           ShellCase{"bash eXiT", "/bin/bash", "eXiT\r"},
                                           ShellCase{"bash exit", "/bin/bash", "exit\r"},
                                           ShellCase{"bash Ctrl+D", "/bin/bash", "\x04"},
                                           ShellCase{"dash EXIT", "/bin/dash", "EXIT\r"},
                                           ShellCase{"dash Exit", "/bin/dash", "Exit\r"},
                                           ShellCase{"dash Ctrl+D", "/bin/dash", "\x04"},
                                           ShellCase{"no SHELL: /bin/sh EXIT", std::nullopt,
                                                     "EXIT\r"}),
                         orblis::testing::PrintedName());

}  // namespace
}  // namespace orblis::platform
