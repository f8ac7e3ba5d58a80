// drivetimer: times a program inside the drive tests' virtual machine, where
// the shell's clock is too coarse, and prints one line on standard output.
//
//   drivetimer run -- PROGRAM ARGS...
//       "MILLISECONDS STATUS": how long the program ran and how it ended.
//   drivetimer stop BYTES SIGNAL -- PROGRAM ARGS...
//       runs the reader with its progress channel (KELVAR_PROGRESS_FD) on a
//       pipe, waits until a report says BYTES bytes are done, sends SIGNAL
//       (a number) to it and prints "MILLISECONDS STATUS BYTESDONE": the
//       time from the signal to its end, how it ended, and the bytes done at
//       the signal.
//
// STATUS is the exit status, or 128 + the signal that ended the program.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "drivetimer: %s\n", what.c_str());
    std::exit(2);
}

int Start(char** argv, int channel) {
    const pid_t pid = fork();
    if (pid < 0) Fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        if (channel >= 0) setenv("KELVAR_PROGRESS_FD", std::to_string(channel).c_str(), 1);
        execvp(argv[0], argv);
        std::fprintf(stderr, "drivetimer: %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    return pid;
}

int Status(int pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) Fail(std::string("waitpid: ") + std::strerror(errno));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    int dashes = 1;
    while (dashes < argc && std::strcmp(argv[dashes], "--") != 0) ++dashes;
    if (dashes >= argc - 1 || argc < 3) {
        Fail("usage: drivetimer run -- PROGRAM ARGS... | stop BYTES SIGNAL -- PROGRAM ARGS...");
    }
    const std::string mode = argv[1];
    char** program = argv + dashes + 1;
    if (mode == "run" && dashes == 2) {
        const auto start = Clock::now();
        const int status = Status(Start(program, -1));
        std::printf("%.1f %d\n", Ms(Clock::now() - start), status);
        return 0;
    }
    if (mode != "stop" || dashes != 4) Fail("unknown mode or wrong arguments: " + mode);
    const unsigned long long wanted = std::strtoull(argv[2], nullptr, 10);
    const int signal = std::atoi(argv[3]);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) Fail(std::string("pipe: ") + std::strerror(errno));
    const int pid = Start(program, pipeFds[1]);
    close(pipeFds[1]);
    std::string pending;
    unsigned long long done = 0;
    char buffer[4096];
    while (done < wanted) {
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) Fail("the reader ended before " + std::to_string(wanted) + " bytes");
        pending.append(buffer, static_cast<size_t>(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::istringstream report(pending.substr(0, end));
            pending.erase(0, end + 1);
            unsigned long long filesDone = 0, files = 0, bytesDone = 0;
            if (report >> filesDone >> files >> bytesDone) done = bytesDone;
        }
    }
    const auto start = Clock::now();
    kill(pid, signal);
    const int status = Status(pid);
    std::printf("%.1f %d %llu\n", Ms(Clock::now() - start), status, done);
    return 0;
}
