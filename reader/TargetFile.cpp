#include "reader/TargetFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "reader/LineError.h"

namespace kelvar {
namespace {

constexpr char TemporaryPattern[] = ".kelvar-XXXXXX";

// The temporary file being written, for the signal handler: the flag is set
// only while the path is complete.
char SignalTemporary[PATH_MAX];
volatile sig_atomic_t SignalTemporarySet = 0;

void RemoveAndReraise(int signal) {
    if (SignalTemporarySet) unlink(SignalTemporary);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

mode_t CurrentUmask() {
    static const mode_t mask = [] {
        const mode_t value = umask(0);
        umask(value);
        return value;
    }();
    return mask;
}

}  // namespace

LineError SystemLineError(int error) { return LineError(std::strerror(error)); }

TargetFile::TargetFile(std::string name, bool durable) : name_(std::move(name)), durable_(durable) {
    const size_t slash = name_.rfind('/');
    temporary_ = (slash == std::string::npos ? std::string() : name_.substr(0, slash + 1)) +
                 TemporaryPattern;
    if (temporary_.size() >= sizeof SignalTemporary) throw SystemLineError(ENAMETOOLONG);
    CurrentUmask();
    std::vector<char> path(temporary_.begin(), temporary_.end());
    path.push_back('\0');
    fd_ = mkostemp(path.data(), O_CLOEXEC);
    if (fd_ < 0) throw SystemLineError(errno);
    temporary_ = path.data();
    std::memcpy(SignalTemporary, path.data(), path.size());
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
    if (fchmod(fd_, 0666 & ~CurrentUmask()) != 0) fail(errno);
    // Flushing every new file would cost more than the copy itself for many
    // small files; only an existing file has anything to lose.
    struct stat existing {};
    const bool replaces = lstat(name_.c_str(), &existing) == 0;
    if (durable_ && replaces && fsync(fd_) != 0) fail(errno);
    const int fd = fd_;
    fd_ = -1;
    // A file system that writes on close reports a full disk here.
    if (close(fd) != 0 && errno != EINTR) fail(errno);
    if (rename(temporary_.c_str(), name_.c_str()) != 0) fail(errno);
    SignalTemporarySet = 0;
    temporary_.clear();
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
