#include "reader/TargetFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "reader/LineError.h"

namespace kelvar {
namespace {

constexpr char TemporaryPrefix[] = ".kelvar-";

// The temporary file being written, for the signal handler: the flag is set
// only while the path is complete.
char SignalTemporary[PATH_MAX];
volatile sig_atomic_t SignalTemporarySet = 0;

void RemoveAndReraise(int signal) {
    if (SignalTemporarySet) unlink(SignalTemporary);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// The process id in a temporary file's name ".kelvar-PID-N", or 0 when the name
// is not one of ours.
pid_t OwnerOf(const char* name) {
    const size_t prefix = sizeof TemporaryPrefix - 1;
    if (std::strncmp(name, TemporaryPrefix, prefix) != 0) return 0;
    const char* p = name + prefix;
    long pid = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && pid < 1L << 30) pid = pid * 10 + (*p++ - '0');
    if (p == digits || *p != '-' || p[1] == '\0') return 0;
    for (const char* q = p + 1; *q != '\0'; ++q) {
        if (*q < '0' || *q > '9') return 0;
    }
    return static_cast<pid_t>(pid);
}

pid_t OwnProcess() {
    static const pid_t pid = getpid();
    return pid;
}

}  // namespace

LineError SystemLineError(int error) { return LineError(std::strerror(error)); }

TargetFile::TargetFile(std::string name, bool durable) : name_(std::move(name)), durable_(durable) {
    const size_t slash = name_.rfind('/');
    const std::string directory =
        slash == std::string::npos ? std::string() : name_.substr(0, slash + 1);
    const std::string stem = directory + TemporaryPrefix + std::to_string(OwnProcess()) + "-";
    static unsigned counter = 0;
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temporary_ = stem + std::to_string(counter++);
        if (temporary_.size() >= sizeof SignalTemporary) throw SystemLineError(ENAMETOOLONG);
        fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // A name of an earlier process with the same id is passed over.
        if (fd_ < 0 && (errno != EEXIST || attempt > 1000)) {
            const int error = errno;
            temporary_.clear();
            throw SystemLineError(error);
        }
    }
    std::memcpy(SignalTemporary, temporary_.c_str(), temporary_.size() + 1);
    SignalTemporarySet = 1;
}

TargetFile::~TargetFile() { Discard(); }

void TargetFile::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) {
        SignalTemporarySet = 0;
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

void TargetFile::Commit() {
    const auto fail = [this](int error) {
        Discard();
        throw SystemLineError(error);
    };
    const int fd = fd_;
    fd_ = -1;
    // A file system that writes on close reports a full disk here.
    if (close(fd) != 0 && errno != EINTR) fail(errno);
    // Flushing every new file would cost more than the copy itself for many
    // small files; only an existing file has anything to lose, so the rename
    // first refuses to replace one, and only then is the copy flushed.
    if (durable_) {
        if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, name_.c_str(), RENAME_NOREPLACE) ==
            0) {
            SignalTemporarySet = 0;
            temporary_.clear();
            return;
        }
        if (errno == EEXIST) {
            const int reopened = open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
            if (reopened < 0) fail(errno);
            const int synced = fsync(reopened) == 0 ? 0 : errno;
            close(reopened);
            if (synced != 0) fail(synced);
        } else if (errno != EINVAL && errno != ENOSYS) {
            fail(errno);  // a file system without RENAME_NOREPLACE takes the plain rename
        }
    }
    if (rename(temporary_.c_str(), name_.c_str()) != 0) fail(errno);
    SignalTemporarySet = 0;
    temporary_.clear();
}

void RemoveStaleTemporaryFiles() {
    DIR* directory = opendir(".");
    if (directory == nullptr) return;
    while (const dirent* entry = readdir(directory)) {
        const pid_t owner = OwnerOf(entry->d_name);
        if (owner > 0 && owner != OwnProcess() && kill(owner, 0) != 0 && errno == ESRCH) {
            unlinkat(dirfd(directory), entry->d_name, 0);
        }
    }
    closedir(directory);
}

void RemoveTemporaryFileOnSignals() {
    struct sigaction action {};
    action.sa_handler = RemoveAndReraise;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction previous;
        // A signal that the parent set to be ignored stays ignored.
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace kelvar
