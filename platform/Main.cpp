// orblis [IMAGE]: the program's entry. Checks the image with the reader, takes
// the terminal, runs start-up and the main loop, and gives the terminal back on
// every way out: the quit sequence's end, a platform error, any other failure.

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/KeyTable.h"
#include "browser/MainLoop.h"
#include "catalogue/Program.h"
#include "catalogue/StartUp.h"
#include "commands/Quit.h"
#include "format/Escaping.h"
#include "model/Platform.h"
#include "platform/ChildProcesses.h"
#include "platform/CommandLine.h"
#include "platform/DirectoryLock.h"
#include "platform/PosixFiles.h"
#include "platform/ShiftJisEncoding.h"
#include "platform/Signals.h"
#include "platform/Terminal.h"
#include "platform/TerminalKeyboard.h"
#include "platform/TerminalType.h"

namespace orblis::platform {
namespace {

// The project's version, the same for orblis and kelvar.
constexpr std::string_view Version = "orblis " ORBLIS_VERSION;
// The text of --help. The keys are those of the README's table, with the same
// names: the key table's list, and the forced-stop key, which the terminal
// takes before any key reaches the table.
std::string Usage() {
    std::vector<KeyHelpLine> keys = KeyHelpLines();
    keys.push_back({"Ctrl+\\", "forced stop"});
    // The keys' names are ASCII but for the yen sign: a column for each
    // character, each byte but a UTF-8 continuation byte.
    const auto columns = [](std::string_view text) {
        return std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    };
    ptrdiff_t width = 0;
    for (const KeyHelpLine& line : keys) width = std::max(width, columns(line.Keys));
    std::string text =
        "usage: orblis [--long-names] [IMAGE]\n"
        "       orblis --help | --version\n"
        "\n"
        "Browses the directory tree of an ISO 9660 CD-ROM and copies files off it.\n"
        "Every disc access is a job for the sector reader kelvar, looked for beside\n"
        "this program, then on PATH. IMAGE (a disc image or a device) is checked\n"
        "with the reader and then set as KELVAR_DISC for it; without IMAGE the\n"
        "reader takes KELVAR_DISC as found, else /dev/cdrom.\n"
        "\n"
        "  --long-names   the names the disc's authors gave: Rock Ridge, else Joliet\n"
        "                 (also ORBLIS_NAMES=long); copies get them too\n"
        "  -h, --help     show this text\n"
        "  -V, --version  show the version\n"
        "  --             the end of the options: an IMAGE that begins with - follows\n"
        "\n"
        "Keys:\n";
    for (const KeyHelpLine& line : keys) {
        text += "  ";
        text += line.Keys;
        text.append(size_t(width - columns(line.Keys) + 2), ' ');
        text += line.Does;
        text += '\n';
    }
    text +=
        "\n"
        "Letters work in both cases and as the katakana of their key in kana mode.\n"
        "Copies and kelvar.lst go into the current directory.\n";
    return text;
}

// The reader's name in the command line of its jobs.
constexpr std::string_view ReaderProgram = "kelvar.exe";

constexpr int ExitUsage = 2;
constexpr int ExitBadImage = 2;
constexpr int ExitBadTerminal = 2;
constexpr int ExitBusy = 2;
constexpr int ExitFailure = 1;

void Say(FILE* stream, std::string_view text) {
    fwrite(text.data(), 1, text.size(), stream);
    fflush(stream);
}

// One line "orblis: text" on standard error, text escaped for the terminal.
void SayError(std::string_view text) { Say(stderr, "orblis: " + format::EscapedText(text) + "\n"); }

// What is wrong with the command line, and where to learn more, as GNU tools
// say it; the status for a wrong command line.
int WrongCommandLine(std::string_view what) {
    SayError(what);
    Say(stderr, "Try 'orblis --help'.\n");
    return ExitUsage;
}

// Runs "kelvar --check" (reader) with KELVAR_DISC=image. Returns the line to
// show (after "orblis: ") when the disc cannot be opened, nothing when it can.
std::optional<std::string> CheckImage(const std::string& reader, const std::string& image) {
    const std::string refused = "cannot open " + image + ": ";
    ChildOutcome outcome;
    try {
        outcome = RunQuietly(reader, {"kelvar", "--check"}, {"KELVAR_DISC=" + image});
    } catch (const PlatformError& error) {
        return refused + error.what();
    }
    if (outcome.ExitStatus == 0) return std::nullopt;
    // The reader's "kelvar: IMAGE: reason" becomes "orblis: IMAGE: reason".
    constexpr std::string_view readerPrefix = "kelvar: ";
    const std::string_view said = outcome.FirstErrorLine;
    if (said.starts_with(readerPrefix)) return std::string(said.substr(readerPrefix.size()));
    if (!said.empty()) return refused + std::string(said);
    if (outcome.Signal != 0) {
        return refused + "the reader was ended by signal " + std::to_string(outcome.Signal);
    }
    return refused + "the reader ended with status " + std::to_string(outcome.ExitStatus);
}

// Takes the terminal and runs the program until it ends; gives the terminal
// back on every way out. Returns the exit status.
int Browse(bool longNames) {
    InstallSignalHandlers();

    // The console first: the terminal mirrors it, and the program draws into
    // it and reaches the keyboard and the reader through the terminal.
    Console screen;
    Terminal terminal(screen);
    ChildProcesses interpreter(terminal);
    TerminalKeyboard keyboard(terminal);
    PosixFiles files;
    Program program(screen, files, interpreter, keyboard, ForcedStop);
    CodePageEncoding encoding;
    if (longNames) program.LongNames = &encoding;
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
        // terminal first, so that the line stays on the normal screen. The
        // work files the run made go too, but the one the failure is about,
        // which may not be the run's own any more.
        terminal.Stop(false);
        const auto* about = dynamic_cast<const FileError*>(&e);
        files.RemoveMadeFiles(about != nullptr ? about->Name : std::string());
        SayError(e.what());
        return ExitFailure;
    }
    return ExitFailure;  // the main loop does not return
}

int Main(int argc, char** argv) {
    std::optional<std::string> image;
    std::optional<std::string> extra;  // a second IMAGE: refused once every option is seen
    bool emptyImage = false;           // an IMAGE of no name, refused the same way
    bool optionsEnd = false;
    const char* names = getenv("ORBLIS_NAMES");
    bool longNames = names != nullptr && std::string_view(names) == "long";
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (!optionsEnd && argument == "--long-names") {
            longNames = true;
            continue;
        }
        if (!optionsEnd && (argument == "--help" || argument == "-h")) {
            Say(stdout, Usage());
            return 0;
        }
        if (!optionsEnd && (argument == "--version" || argument == "-V")) {
            Say(stdout, std::string(Version) + "\n");
            return 0;
        }
        if (!optionsEnd && argument == "--") {
            optionsEnd = true;
            continue;
        }
        if (!optionsEnd && argument.size() > 1 && argument[0] == '-') {
            return WrongCommandLine("unknown option '" + std::string(argument) + "'");
        }
        if (image) {
            if (!extra) extra = std::string(argument);
            continue;
        }
        image = std::string(argument);
        emptyImage = argument.empty();
    }
    if (emptyImage) return WrongCommandLine("empty IMAGE argument");
    if (extra) return WrongCommandLine("extra argument '" + *extra + "'");

    // Looked for under the name the reader's command line gives it, so that
    // "kelvar" and "kelvar.exe" are found here as they are for the jobs; a
    // reader that is not there stops the run before anything is touched.
    const std::string beside = ExecutableDirectory();
    const std::optional<std::string> reader =
        FindProgram(ReaderProgram, beside, ProgramSearchPath());
    if (!reader) {
        SayError(NotFoundText(ReaderProgram, beside));
        return ExitFailure;
    }
    if (image) {
        if (std::optional<std::string> failure = CheckImage(*reader, *image)) {
            SayError(*failure);
            return ExitBadImage;
        }
        setenv("KELVAR_DISC", image->c_str(), 1);
    }
    const DirectoryLockOutcome lock = LockWorkingDirectory();
    if (lock.Result == DirectoryLockOutcome::Kind::Busy) {
        SayError("another orblis is running in this directory");
        return ExitBusy;
    }
    if (lock.Result == DirectoryLockOutcome::Kind::Impossible) {
        // Without the lock another run could delete the work files under
        // this one: no run rather than one that may lose them.
        SayError("cannot lock the working directory: " + lock.Reason);
        return ExitBusy;
    }
    if (!isatty(STDIN_FILENO)) {
        SayError("standard input is not a terminal");
        return ExitFailure;
    }
    if (!isatty(STDOUT_FILENO)) {
        SayError("standard output is not a terminal");
        return ExitFailure;
    }
    if (std::optional<std::string> problem = TerminalTypeProblem()) {
        SayError(*problem);
        return ExitBadTerminal;
    }
    try {
        return Browse(longNames);
    } catch (const std::exception& e) {
        // Before the terminal was taken (the signal set-up).
        SayError(e.what());
        return ExitFailure;
    }
}

}  // namespace
}  // namespace orblis::platform

int main(int argc, char** argv) { return orblis::platform::Main(argc, argv); }
