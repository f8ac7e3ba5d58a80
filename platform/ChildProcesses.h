#pragma once

// The command interpreter on Linux: DOS command lines run as child processes
// without a shell, and the user's own shell for the command shell command.
//
// Run starts the program of the line (looked for beside the orblis executable,
// then on PATH) in a process group of its own, so that keys typed meanwhile
// stay in the terminal for ORBLIS; its standard input is the null device, its
// standard output goes where the line sends it, and its standard error is read
// while it runs. With a progress display it also gets the progress channel
// (ProgressChannel.h). The wait (ChildWait) follows resizes, shows the
// reports, and on a forced stop ends the program and then itself; the stop
// stays marked for the program to end the run. The program ends with ORBLIS:
// if ORBLIS ends first, killed outright included, the kernel sends it SIGTERM
// (a parent-death signal the child asks for before it runs the program), so
// no reader goes on copying into a directory that another run may use by
// then.
//
// RunInteractive gives the terminal back (Terminal::Suspend), shows the model's
// rows above the cursor as text, runs the shell in the foreground with the
// terminal's signal keys ignored by ORBLIS, then takes the terminal back
// (Terminal::Resume), which redraws it whole. The shell gets KELVAR_DISC as a
// path from the root, so that the disc stays named wherever the user goes.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Platform.h"
#include "platform/Terminal.h"

namespace orblis::platform {

class ChildProcesses : public CommandInterpreter {
public:
    explicit ChildProcesses(Terminal& terminal);

    // Throws PlatformError "cannot run NAME: reason" when the program cannot
    // be found or started, and "cannot create NAME: reason" when the file its
    // output is sent to cannot be made.
    CommandResult Run(std::string_view commandLine, ProgressDisplay* progress = nullptr) override;
    // The user's $SHELL, else /bin/sh. When it cannot be started (no such
    // program, no startup files anywhere), returns "orblis: cannot run PATH:
    // reason", with the terminal taken back if it was given up.
    Bytes RunInteractive() override;

private:
    Terminal& terminal_;
};

// What a child program left behind when it ended.
struct ChildOutcome {
    int ExitStatus = 0;          // its exit status, or 128 + the signal that ended it
    int Signal = 0;              // that signal; 0 when the child exited
    std::string FirstErrorLine;  // the first line of its standard error, as written
};

// Runs the program at path with arguments (argv[0] first) and settings
// ("NAME=value" over this process's environment) in ORBLIS's own process
// group, with the null device as its standard input and output, reads its
// standard error to the end and waits for it: the way Run runs a command
// line, for a program run before the terminal is taken; it too ends with
// ORBLIS. Throws PlatformError
// "cannot run PATH: reason" when it cannot be started and "cannot wait for
// PATH: reason" when its end cannot be learnt.
ChildOutcome RunQuietly(const std::string& path, std::vector<std::string> arguments,
                        std::vector<std::string> settings);

// path as seen from the root: path itself when it begins with "/", else path
// under directory (an absolute path), joined as they stand, without resolving
// "." or "..", so that it names what path names from directory.
std::string PathFromRoot(std::string_view path, std::string_view directory);

// Runs the program at path with arguments (argv[0] first) in ORBLIS's own
// process group, the null device as its standard input and error, and
// returns what it wrote on standard output when it ended with status 0
// within limit. Nothing when it could not start, failed, or took longer (it
// is then killed): for a short question to another program.
std::optional<std::string> OutputOf(const std::string& path, std::vector<std::string> arguments,
                                    std::chrono::milliseconds limit);

// The directory of the running executable, from /proc/self/exe; empty when it
// cannot be told.
std::string ExecutableDirectory();

}  // namespace orblis::platform
