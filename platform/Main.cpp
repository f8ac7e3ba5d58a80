// orblis [IMAGE]: the program's entry. Checks the image with the reader, takes
// the terminal, runs start-up and the main loop, and gives the terminal back on
// every way out: the quit sequence's end, a platform error, any other failure.

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/MainLoop.h"
#include "catalogue/Program.h"
#include "catalogue/StartUp.h"
#include "platform/ChildProcesses.h"
#include "platform/CommandLine.h"
#include "platform/Platform.h"
#include "platform/PosixFiles.h"
#include "platform/Signals.h"
#include "platform/Terminal.h"
#include "platform/TerminalKeyboard.h"
#include "platform/TerminalType.h"

extern char** environ;

namespace orblis::platform {
namespace {

constexpr std::string_view Version = "ORBLIS Ver1.00";
constexpr std::string_view Usage =
    "usage: orblis [IMAGE]\n"
    "       orblis --help | --version\n"
    "\n"
    "Browses the directory tree of an ISO 9660 CD-ROM and copies files off it.\n"
    "Every disc access is a job for the sector reader kelvar, looked for beside\n"
    "this program, then on PATH. IMAGE (a disc image or a device) is checked\n"
    "with the reader and then set as KELVAR_DISC for it; without IMAGE the\n"
    "reader takes KELVAR_DISC as found, else /dev/cdrom.\n"
    "\n"
    "Keys: arrows and Page Up/Down move, Return enters, Backspace goes up,\n"
    "Space tags, C copies, F3 opens a shell, Q quits, Ctrl+\\ stops at once.\n";

constexpr int ExitUsage = 2;
constexpr int ExitBadImage = 2;
constexpr int ExitBadTerminal = 2;
constexpr int ExitFailure = 1;

void Say(FILE* stream, std::string_view text) {
    fwrite(text.data(), 1, text.size(), stream);
    fflush(stream);
}

// Program holds its keyboard and command interpreter by reference, and those
// need the terminal, which needs the program's console: these stand in for the
// real ones until they have been built, and pass every call on.
class KeyboardSlot final : public Keyboard {
public:
    Keyboard* Target = nullptr;
    Bytes ReadKey(bool wait) override { return Target->ReadKey(wait); }
    bool ShiftHeld() override { return Target->ShiftHeld(); }
    bool ForcedStopPending() override { return Target->ForcedStopPending(); }
};

class InterpreterSlot final : public CommandInterpreter {
public:
    CommandInterpreter* Target = nullptr;
    CommandResult Run(std::string_view commandLine) override { return Target->Run(commandLine); }
    void RunInteractive() override { Target->RunInteractive(); }
};

// Runs "kelvar --check" with KELVAR_DISC=image. Returns the line to show when
// the disc cannot be opened, nothing when it can.
std::optional<std::string> CheckImage(const std::string& image) {
    // Looked for under the name the reader's command line gives it, so that
    // "kelvar" and "kelvar.exe" are found here as they are for the jobs.
    std::optional<std::string> reader =
        FindProgram("kelvar.exe", ExecutableDirectory(), ProgramSearchPath());
    if (!reader) {
        return "orblis: cannot open " + image + ": the reader kelvar is not found";
    }

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (strncmp(*entry, "KELVAR_DISC=", 12) != 0) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back("KELVAR_DISC=" + image);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string name = "kelvar";
    std::string option = "--check";
    char* argv[] = {name.data(), option.data(), nullptr};

    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) {
        return "orblis: cannot open " + image + ": " + strerror(errno);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, reader->c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(errors[1]);
    if (spawned != 0) {
        close(errors[0]);
        return "orblis: cannot open " + image + ": cannot run " + *reader + ": " +
               strerror(spawned);
    }

    std::string said;
    char buffer[512];
    for (;;) {
        ssize_t n = read(errors[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        if (said.size() < 4096) {
            said.append(buffer, static_cast<size_t>(n));
        }
    }
    close(errors[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return std::nullopt;
    }
    std::string line = said.substr(0, said.find('\n'));
    if (!line.empty()) {
        return line;
    }
    if (WIFSIGNALED(status)) {
        return "orblis: cannot open " + image + ": the reader was ended by signal " +
               std::to_string(WTERMSIG(status));
    }
    return "orblis: cannot open " + image + ": the reader ended with status " +
           std::to_string(WEXITSTATUS(status));
}

// Takes the terminal and runs the program until it ends; gives the terminal
// back on every way out. Returns the exit status.
int Browse() {
    InstallSignalHandlers();

    PosixFiles files;
    InterpreterSlot interpreterSlot;
    KeyboardSlot keyboardSlot;
    Program program(files, interpreterSlot, keyboardSlot);
    Terminal terminal(program.Screen);
    ChildProcesses interpreter(terminal);
    TerminalKeyboard keyboard(terminal);
    interpreterSlot.Target = &interpreter;
    keyboardSlot.Target = &keyboard;
    program.Screen.SetStepHook([&program] { CheckForcedStop(program); });

    try {
        terminal.Start();
        StartUp(program);
        MainLoop(program);
    } catch (const ProgramEnd& end) {
        terminal.Present();
        terminal.Stop(true);
        return end.ExitStatus;
    } catch (const std::exception& e) {
        // PlatformError ("cannot ...: reason") and anything else alike: the
        // terminal first, so that the line stays on the normal screen.
        terminal.Stop(false);
        Say(stderr, std::string("orblis: ") + e.what() + "\n");
        return ExitFailure;
    }
    return ExitFailure;  // the main loop does not return
}

int Main(int argc, char** argv) {
    std::optional<std::string> image;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (!optionsEnd && argument == "--help") {
            Say(stdout, Usage);
            return 0;
        }
        if (!optionsEnd && argument == "--version") {
            Say(stdout, std::string(Version) + "\n");
            return 0;
        }
        if (!optionsEnd && argument == "--") {
            optionsEnd = true;
            continue;
        }
        if (!optionsEnd && argument.size() > 1 && argument[0] == '-') {
            Say(stderr, "orblis: unknown option " + std::string(argument) + "\n" +
                            std::string(Usage.substr(0, Usage.find('\n') + 1)));
            return ExitUsage;
        }
        if (image) {
            Say(stderr,
                "orblis: one IMAGE at most\n" + std::string(Usage.substr(0, Usage.find('\n') + 1)));
            return ExitUsage;
        }
        image = std::string(argument);
    }

    if (image) {
        if (std::optional<std::string> failure = CheckImage(*image)) {
            Say(stderr, *failure + "\n");
            return ExitBadImage;
        }
        setenv("KELVAR_DISC", image->c_str(), 1);
    }
    if (!isatty(STDIN_FILENO)) {
        Say(stderr, "orblis: standard input is not a terminal\n");
        return ExitFailure;
    }
    if (!isatty(STDOUT_FILENO)) {
        Say(stderr, "orblis: standard output is not a terminal\n");
        return ExitFailure;
    }
    if (std::optional<std::string> problem = TerminalTypeProblem()) {
        Say(stderr, "orblis: " + *problem + "\n");
        return ExitBadTerminal;
    }
    try {
        return Browse();
    } catch (const std::exception& e) {
        // Before the terminal was taken (the signal set-up).
        Say(stderr, std::string("orblis: ") + e.what() + "\n");
        return ExitFailure;
    }
}

}  // namespace
}  // namespace orblis::platform

int main(int argc, char** argv) { return orblis::platform::Main(argc, argv); }
