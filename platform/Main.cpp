// orblis [IMAGE]: the program's entry. Checks the image with the reader, takes
// the terminal, runs start-up and the main loop, and gives the terminal back on
// every way out: the quit sequence's end, a platform error, any other failure.

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "browser/MainLoop.h"
#include "catalogue/Program.h"
#include "catalogue/StartUp.h"
#include "commands/Quit.h"
#include "model/Platform.h"
#include "platform/ChildProcesses.h"
#include "platform/CommandLine.h"
#include "platform/PosixFiles.h"
#include "platform/Signals.h"
#include "platform/Terminal.h"
#include "platform/TerminalKeyboard.h"
#include "platform/TerminalType.h"

namespace orblis::platform {
namespace {

// The project's version, the same for orblis and kelvar.
constexpr std::string_view Version = "orblis " ORBLIS_VERSION;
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

// Runs "kelvar --check" with KELVAR_DISC=image. Returns the line to show when
// the disc cannot be opened, nothing when it can.
std::optional<std::string> CheckImage(const std::string& image) {
    const std::string refused = "orblis: cannot open " + image + ": ";
    // Looked for under the name the reader's command line gives it, so that
    // "kelvar" and "kelvar.exe" are found here as they are for the jobs.
    std::optional<std::string> reader =
        FindProgram("kelvar.exe", ExecutableDirectory(), ProgramSearchPath());
    if (!reader) return refused + "the reader kelvar is not found";

    ChildOutcome outcome;
    try {
        outcome = RunQuietly(*reader, {"kelvar", "--check"}, {"KELVAR_DISC=" + image});
    } catch (const PlatformError& error) {
        return refused + error.what();
    }
    if (outcome.ExitStatus == 0) return std::nullopt;
    if (!outcome.FirstErrorLine.empty()) return outcome.FirstErrorLine;
    if (outcome.Signal != 0) {
        return refused + "the reader was ended by signal " + std::to_string(outcome.Signal);
    }
    return refused + "the reader ended with status " + std::to_string(outcome.ExitStatus);
}

// Takes the terminal and runs the program until it ends; gives the terminal
// back on every way out. Returns the exit status.
int Browse() {
    InstallSignalHandlers();

    // The console first: the terminal mirrors it, and the program draws into
    // it and reaches the keyboard and the reader through the terminal.
    Console screen;
    Terminal terminal(screen);
    ChildProcesses interpreter(terminal);
    TerminalKeyboard keyboard(terminal);
    PosixFiles files;
    Program program(screen, files, interpreter, keyboard, ForcedStop);
    screen.SetStepHook([&program] { CheckForcedStop(program); });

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
