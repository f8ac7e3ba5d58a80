// peak_memory PROGRAM [ARGUMENT...]: runs PROGRAM, waits for it and writes the
// peak of its resident memory in KiB, and a line end, to the file that
// PEAK_MEMORY_OUT names; exits with PROGRAM's status (128 + the signal that
// ended it).
//
// A program started straight from a test is charged the test's own memory: a
// child is made as a copy of its parent, and the largest resident set the
// kernel reports counts that copy too. Started from this small process, the
// figure is the program's own.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* out = std::getenv("PEAK_MEMORY_OUT");
    if (argc < 2 || out == nullptr) {
        std::fputs("usage: PEAK_MEMORY_OUT=FILE peak_memory PROGRAM [ARGUMENT...]\n", stderr);
        return 125;
    }
    const pid_t pid = fork();
    if (pid < 0) return 125;
    if (pid == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 125;
    FILE* file = std::fopen(out, "w");
    if (file == nullptr) return 125;
    std::fprintf(file, "%ld\n", usage.ru_maxrss);
    std::fclose(file);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
