#pragma once

// Runs a test body in a process of its own: the signal marks and handlers of
// platform/Signals are process-wide and stay set, so each case that raises
// them runs in a child and reports what it saw as text.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace orblis::testing {

// body's report, with " (the child did not exit)" added when it did not end
// by exiting.
inline std::string InChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) {
        return "pipe failed";
    }
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string report = body();
        [[maybe_unused]] ssize_t n = write(fds[1], report.data(), report.size());
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        report.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) {
        report += " (the child did not exit)";
    }
    return report;
}

}  // namespace orblis::testing
