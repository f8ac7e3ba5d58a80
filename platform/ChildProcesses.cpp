#include "platform/ChildProcesses.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/ChildWait.h"
#include "platform/CommandLine.h"
#include "platform/PosixFiles.h"
#include "platform/ShellStartup.h"
#include "platform/ShiftJisEncoding.h"
#include "platform/Signals.h"
#include "posix/UniqueFd.h"

extern char** environ;

namespace orblis::platform {
namespace {

constexpr const char* DefaultShell = "/bin/sh";

// The signals a child gets back at their default action: ORBLIS may have
// them ignored (the terminal's signal keys while the shell runs, or as it was
// started), and an ignored signal stays ignored across exec.
constexpr int ChildDefaultSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,
                                       SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGWINCH,
                                       SIGALRM, SIGUSR1, SIGUSR2};

struct ChildLaunch {
    std::string Path;                    // the file to run
    std::string Name;                    // what an error names
    std::vector<std::string> Arguments;  // argv, argv[0] first
    std::vector<std::string> Settings;   // "NAME=value" over this process's environment
    int Input = -1;                      // the descriptors for 0, 1 and 2; -1: this process's own
    int Output = -1;
    int Error = -1;
    int Progress = -1;      // the descriptor for the progress channel's; -1: none
    bool OwnGroup = false;  // in a process group of its own rather than ORBLIS's
    // Ends when ORBLIS does (SIGTERM, the forced stop's signal): set for the
    // reader, which must never go on writing into a directory that ORBLIS has
    // left and another run may use by then.
    bool EndsWithOrblis = false;
};

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& settings) {
    std::vector<std::string> result;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& setting : settings) {
            if (std::string_view(setting).substr(0, setting.find('=')) == name) replaced = true;
        }
        if (!replaced) result.emplace_back(text);
    }
    result.insert(result.end(), settings.begin(), settings.end());
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the child: from is to be the descriptor target, open across exec.
void PlaceDescriptor(int from, int target) {
    if (from == target) {
        ::fcntl(target, F_SETFD, 0);
    } else {
        ::dup2(from, target);
    }
}

// The child's side of Spawn, between vfork and exec. The child runs in
// ORBLIS's memory, on its stack below Spawn's frame, while ORBLIS waits: it
// only makes system calls and changes nothing in memory but *execError. All
// signals are blocked on entry. Never returns; when exec fails, the error
// number goes to *execError.
[[noreturn]] void RunChild(const ChildLaunch& launch, char* const* argv, char* const* envp,
                           pid_t orblis, volatile int* execError) {
    if (launch.OwnGroup) ::setpgid(0, 0);
    if (launch.EndsWithOrblis) {
        // The signal is asked for from the kernel, which sends it however
        // ORBLIS ends, SIGKILL included. ORBLIS may have ended before the
        // request took hold: the child then has another parent already, and
        // ends before it runs anything.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != orblis) ::_exit(127);
    }
    // The descriptors are close-on-exec; their copies on 0, 1 and 2 are not.
    // The sources all lie above 2 (ORBLIS holds 0, 1 and 2), so no copy
    // covers a source still to be copied; the progress channel's comes last.
    const int wanted[3] = {launch.Input, launch.Output, launch.Error};
    for (int target = 0; target < 3; ++target) {
        if (wanted[target] >= 0) PlaceDescriptor(wanted[target], target);
    }
    if (launch.Progress >= 0) PlaceDescriptor(launch.Progress, ProgressDescriptor);
    // ORBLIS's handlers must not run here (they would write into its memory
    // and wake it through its pipe), and an ignored signal stays ignored
    // across exec: every handled signal, and those a child gets back at
    // their default, go back to the default (in the child's own table of
    // handlers) before the signals are let through.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        const bool handled = (current.sa_flags & SA_SIGINFO) != 0
                                 ? current.sa_sigaction != nullptr
                                 : current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
        bool toDefault = handled;
        for (int listed : ChildDefaultSignals) toDefault = toDefault || listed == signal;
        if (toDefault) ::sigaction(signal, &standard, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(launch.Path.c_str(), argv, envp);
    *execError = errno;
    ::_exit(127);
}

// Starts launch and returns its process id once it runs its program; throws
// PlatformError "cannot run NAME: reason" when it cannot be started. The
// child is made with vfork rather than posix_spawn so that it can ask, before
// it runs the program, to end with ORBLIS (EndsWithOrblis), which only the
// process itself can ask; vfork rather than fork, so that ORBLIS's memory is
// neither copied nor left to fault page by page afterwards. ORBLIS is
// suspended until the child has run its program or given up.
pid_t Spawn(ChildLaunch launch) {
    std::vector<std::string> environment = ChildEnvironment(launch.Settings);
    std::vector<char*> argv = Pointers(launch.Arguments);
    std::vector<char*> envp = Pointers(environment);
    volatile int execError = 0;

    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &before);
    const pid_t orblis = ::getpid();
    const pid_t pid = ::vfork();
    if (pid == 0) RunChild(launch, argv.data(), envp.data(), orblis, &execError);
    const int forkError = errno;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0) throw PlatformError(FileErrorText("run", launch.Name, forkError));
    if (execError == 0) return pid;
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw PlatformError(FileErrorText("run", launch.Name, execError));
}

// Waits for pid to end and returns its wait status. A signal that ORBLIS
// takes meanwhile (a forced stop) only leaves its mark; any other failure of
// the wait throws, since the child's end is then unknown.
int WaitForExit(pid_t pid, const std::string& name) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw PlatformError(FileErrorText("wait for", name, errno));
    }
    return status;
}

posix::UniqueFd OpenOrFail(const std::string& path, int flags, std::string_view what) {
    posix::UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC, 0666));
    if (!fd.Valid()) throw PlatformError(FileErrorText(what, path, errno));
    return fd;
}

// Starts launch with input and output as its standard input and output (-1:
// this process's own) and its standard error into a pipe, and waits for it
// (ChildWait), watching the terminal when one is given, and with progress its
// progress channel.
ChildOutcome RunToEnd(ChildLaunch launch, posix::UniqueFd input, posix::UniqueFd output,
                      Terminal* terminal = nullptr, ProgressDisplay* progress = nullptr) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw PlatformError(FileErrorText("run", launch.Name, errno));
    }
    posix::UniqueFd errorRead(pipeEnds[0]);
    posix::UniqueFd errorWrite(pipeEnds[1]);
    // The reader never waits on its reports: both ends are non-blocking.
    posix::UniqueFd progressRead;
    posix::UniqueFd progressWrite;
    if (progress != nullptr) {
        if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
            throw PlatformError(FileErrorText("run", launch.Name, errno));
        }
        progressRead.Reset(pipeEnds[0]);
        progressWrite.Reset(pipeEnds[1]);
        launch.Progress = progressWrite.Get();
        launch.Settings.push_back("KELVAR_PROGRESS_FD=" + std::to_string(ProgressDescriptor));
    }
    launch.Input = input.Get();
    launch.Output = output.Get();
    launch.Error = errorWrite.Get();
    const bool ownGroup = launch.OwnGroup;
    std::string name = launch.Name;

    ChildWait wait(Spawn(std::move(launch)), ownGroup, std::move(name));
    // Only the child may hold the writing ends now, so the reads see their
    // end when the child's.
    errorWrite.Reset();
    progressWrite.Reset();
    input.Reset();
    output.Reset();
    wait.WatchErrors(std::move(errorRead));
    if (progress != nullptr) wait.WatchProgress(std::move(progressRead), *progress);
    if (terminal != nullptr && terminal->Held()) wait.WatchTerminal(*terminal);
    const int status = wait.Wait();
    ChildOutcome outcome;
    outcome.FirstErrorLine = wait.FirstErrorLine();
    if (WIFSIGNALED(status)) {
        outcome.Signal = WTERMSIG(status);
        outcome.ExitStatus = 128 + outcome.Signal;
    } else {
        outcome.ExitStatus = WEXITSTATUS(status);
    }
    return outcome;
}

// While the shell runs, the terminal's signal keys are its own. ORBLIS ignores
// SIGINT and SIGQUIT as system() does, and SIGTSTP too: a shell without job
// control leaves ORBLIS in the terminal's foreground group, and a Ctrl+Z there
// would stop ORBLIS (and bring curses back onto the shell's screen).
class TerminalSignalsIgnored {
public:
    TerminalSignalsIgnored() {
        IgnoreTerminalSignals(true);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGTSTP, &ignore, &suspendBefore_);
    }
    ~TerminalSignalsIgnored() {
        ::sigaction(SIGTSTP, &suspendBefore_, nullptr);
        IgnoreTerminalSignals(false);
    }
    TerminalSignalsIgnored(const TerminalSignalsIgnored&) = delete;
    TerminalSignalsIgnored& operator=(const TerminalSignalsIgnored&) = delete;

private:
    struct sigaction suspendBefore_ {};
};

// A shell with job control moves itself into a process group of its own and
// gives the terminal back when it ends; one that was killed does not, so
// ORBLIS takes the terminal's foreground back itself. SIGTTOU is blocked, since
// a process outside the foreground group that sets it would be stopped.
void TakeForeground() {
    if (!::isatty(STDIN_FILENO)) return;
    const pid_t group = ::getpgrp();
    if (::tcgetpgrp(STDIN_FILENO) == group) return;
    sigset_t block;
    sigset_t before;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &block, &before);
    ::tcsetpgrp(STDIN_FILENO, group);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The user's shell as a path; a bare name in $SHELL is looked for on PATH.
// Throws when it cannot be run.
std::string ChooseShell() {
    const char* variable = std::getenv("SHELL");
    const std::string shell = variable != nullptr && *variable != '\0' ? variable : DefaultShell;
    if (shell.find('/') == std::string::npos) {
        if (auto found = FindProgram(shell, {}, ProgramSearchPath())) return *found;
        throw PlatformError(FileErrorText("run", shell, ENOENT));
    }
    if (::access(shell.c_str(), X_OK) != 0) throw PlatformError(FileErrorText("run", shell, errno));
    if (!IsExecutableFile(shell)) throw PlatformError(FileErrorText("run", shell, EACCES));
    return shell;
}

// KELVAR_DISC for the shell: a relative path names the disc from the
// directory of the run, which the user may leave in the shell ("kelvar
// kelvar.lst" from elsewhere would then find no disc), so the shell gets it
// from the root. Nothing to set when KELVAR_DISC is unset, empty or absolute,
// or when the directory of the run cannot be told.
std::optional<std::string> ShellDiscSetting() {
    const char* disc = std::getenv("KELVAR_DISC");
    if (disc == nullptr || *disc == '\0' || *disc == '/') return std::nullopt;
    char* here = ::getcwd(nullptr, 0);
    if (here == nullptr) return std::nullopt;
    const std::string setting = "KELVAR_DISC=" + PathFromRoot(disc, here);
    std::free(here);
    return setting;
}

}  // namespace

std::string PathFromRoot(std::string_view path, std::string_view directory) {
    if (path.starts_with('/')) return std::string(path);
    std::string joined(directory);
    if (!joined.ends_with('/')) joined += '/';
    return joined.append(path);
}

std::string ExecutableDirectory() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string_view text(path, static_cast<size_t>(n));
    const size_t slash = text.rfind('/');
    if (slash == std::string_view::npos) return {};
    return std::string(text.substr(0, slash == 0 ? 1 : slash));
}

ChildProcesses::ChildProcesses(Terminal& terminal) : terminal_(terminal) {}

CommandResult ChildProcesses::Run(std::string_view commandLine, ProgressDisplay* progress) {
    const std::optional<CommandLine> line = ParseCommandLine(commandLine);
    if (!line) {
        throw PlatformError("cannot run " + std::string(commandLine) + ": syntax error");
    }
    terminal_.Present();

    ChildLaunch launch;
    launch.Name = line->Program;
    const std::string beside = ExecutableDirectory();
    const std::optional<std::string> path = FindProgram(line->Program, beside, ProgramSearchPath());
    if (!path) throw PlatformError(NotFoundText(line->Program, beside));
    launch.Path = *path;
    launch.Arguments.push_back(*path);
    launch.Arguments.insert(launch.Arguments.end(), line->Arguments.begin(), line->Arguments.end());
    launch.OwnGroup = true;
    launch.EndsWithOrblis = true;

    posix::UniqueFd input = OpenOrFail("/dev/null", O_RDONLY, "open");
    posix::UniqueFd output;
    if (line->Output) {
        output = IsNullDevice(*line->Output)
                     ? OpenOrFail("/dev/null", O_WRONLY, "open")
                     : OpenOrFail(*line->Output, O_WRONLY | O_CREAT | O_TRUNC, "create");
    }
    const ChildOutcome outcome =
        RunToEnd(std::move(launch), std::move(input), std::move(output), &terminal_, progress);
    CommandResult result;
    result.ExitStatus = outcome.ExitStatus;
    result.Signal = outcome.Signal;
    result.FirstErrorLine = Utf8ToShiftJis(outcome.FirstErrorLine);
    return result;
}

ChildOutcome RunQuietly(const std::string& path, std::vector<std::string> arguments,
                        std::vector<std::string> settings) {
    ChildLaunch launch;
    launch.Path = path;
    launch.Name = path;
    launch.Arguments = std::move(arguments);
    launch.Settings = std::move(settings);
    launch.EndsWithOrblis = true;
    posix::UniqueFd input = OpenOrFail("/dev/null", O_RDONLY, "open");
    posix::UniqueFd output = OpenOrFail("/dev/null", O_WRONLY, "open");
    return RunToEnd(std::move(launch), std::move(input), std::move(output));
}

std::optional<std::string> OutputOf(const std::string& path, std::vector<std::string> arguments,
                                    std::chrono::milliseconds limit) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return std::nullopt;
    posix::UniqueFd outputRead(pipeEnds[0]);
    posix::UniqueFd outputWrite(pipeEnds[1]);
    posix::UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null.Valid()) return std::nullopt;
    ChildLaunch launch;
    launch.Path = path;
    launch.Name = path;
    launch.Arguments = std::move(arguments);
    launch.Input = null.Get();
    launch.Output = outputWrite.Get();
    launch.Error = null.Get();
    pid_t pid = -1;
    try {
        pid = Spawn(std::move(launch));
    } catch (const PlatformError&) {
        return std::nullopt;
    }
    outputWrite.Reset();

    std::string output;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        struct pollfd watched = {outputRead.Get(), POLLIN, 0};
        if (::poll(&watched, 1, int(left.count())) < 0 && errno != EINTR) break;
        char buffer[512];
        for (;;) {
            const ssize_t n = ::read(outputRead.Get(), buffer, sizeof buffer);
            if (n > 0 && output.size() < 4096) output.append(buffer, size_t(n));
            if (n > 0) continue;
            ended = n == 0;
            break;
        }
    }
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return output;
}

Bytes ChildProcesses::RunInteractive() {
    // A shell that cannot be started is no reason to end the run: the user
    // learns why on the bottom row.
    const auto refused = [](const PlatformError& error) {
        return Utf8ToShiftJis("orblis: " + std::string(error.what()));
    };
    std::string shell;
    std::optional<ShellStartup> startup;
    try {
        shell = ChooseShell();
        startup.emplace(shell);
    } catch (const PlatformError& error) {
        return refused(error);
    }

    terminal_.Suspend();
    terminal_.ShowRowsAboveCursor();

    Bytes failure;
    {
        TerminalSignalsIgnored ignored;
        ChildLaunch launch;
        launch.Path = shell;
        launch.Name = shell;
        launch.Arguments = startup->Arguments();
        launch.Settings = startup->Settings();
        if (std::optional<std::string> disc = ShellDiscSetting()) launch.Settings.push_back(*disc);
        pid_t pid = -1;
        try {
            pid = Spawn(std::move(launch));
        } catch (const PlatformError& error) {
            failure = refused(error);
        }
        if (pid > 0) {
            WaitForExit(pid, shell);
            TakeForeground();
        }
    }
    terminal_.Resume();
    return failure;
}

}  // namespace orblis::platform
