#include "reader/edge/TargetFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "reader/edge/LineError.h"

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

// Whether files of no name can be made and linked: the kernel and the file
// system must know O_TMPFILE, and the file must be linked by its descriptor,
// which older kernels let only root do other than through /proc. Every
// target of a run lies in the current directory, so a file system that
// refuses once is not asked again.
bool UnnamedRefused = false;
bool LinkThroughProc = false;

bool CanLinkByDescriptor() {
    static const bool procMounted = access("/proc/self/fd", X_OK) == 0;
    return procMounted;
}

// Links the file open on fd under name; never replaces a file of that name.
// Returns 0 or the error number.
int LinkDescriptor(int fd, const std::string& name) {
    if (!LinkThroughProc) {
        if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT) return errno;
    }
    // A path through /proc costs a lookup more, and works for everyone.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, path, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
    LinkThroughProc = true;
    return 0;
}

// Waits until the file at path is on the disk. Returns 0 or the error number.
int FlushByName(const std::string& path) {
    const posix::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) return errno;
    return fsync(fd.Get()) == 0 ? 0 : errno;
}

// A hidden name of this process in directory that no file has yet; the file
// is made by make, which returns 0, EEXIST to be given the next name, or an
// error number. Returns the name, or throws LineError.
template <class Make>
std::string MakeTemporary(const std::string& directory, Make make) {
    // Copies take their names on a thread of their own (CommitQueue) while
    // the next one is written.
    static std::atomic<unsigned> counter = 0;
    const std::string stem = directory + TemporaryPrefix + std::to_string(OwnProcess()) + "-";
    for (int attempt = 0;; ++attempt) {
        std::string temporary = stem + std::to_string(counter++);
        if (temporary.size() >= sizeof SignalTemporary) throw SystemLineError(ENAMETOOLONG);
        const int error = make(temporary);
        if (error == 0) {
            std::memcpy(SignalTemporary, temporary.c_str(), temporary.size() + 1);
            SignalTemporarySet = 1;
            return temporary;
        }
        // A name of an earlier process with the same id is passed over.
        if (error != EEXIST || attempt > 1000) throw SystemLineError(error);
    }
}

}  // namespace

LineError SystemLineError(int error) { return LineError(std::strerror(error)); }

TargetFile::TargetFile(std::string name, bool durable, Waiting waiting)
    : name_(std::move(name)), durable_(durable) {
    const size_t slash = name_.rfind('/');
    if (slash != std::string::npos) directory_ = name_.substr(0, slash + 1);
    if (waiting == Waiting::Unnamed && !UnnamedRefused && CanLinkByDescriptor()) {
        fd_.Reset(open(directory_.empty() ? "." : directory_.c_str(),
                       O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (fd_.Valid()) return;
        // An old kernel takes O_TMPFILE for a directory to open.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            throw SystemLineError(errno);
        }
        UnnamedRefused = true;
    }
    waiting_ = Waiting::Named;
    CreateNamed();
}

void TargetFile::CreateNamed() {
    temporary_ = MakeTemporary(directory_, [this](const std::string& temporary) {
        fd_.Reset(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        return fd_.Valid() ? 0 : errno;
    });
}

TargetFile::~TargetFile() { Discard(); }

void TargetFile::Discard() {
    fd_.Reset();
    if (!temporary_.empty()) {
        SignalTemporarySet = 0;
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

void TargetFile::Complete() {
    if (modified_) {
        const timespec times[2] = {{0, UTIME_OMIT}, *modified_};
        if (futimens(fd_.Get(), times) != 0) Fail(errno);
    }
    // The file keeps its inode under the name it takes.
    struct stat made;
    if (fstat(fd_.Get(), &made) != 0) Fail(errno);
    made_ = IdentityOf(made);
}

FileIdentity TargetFile::Commit(const ReplaceCheck& check) {
    if (!made_) Complete();
    if (waiting_ == Waiting::Unnamed) {
        CommitUnnamed(check);
    } else {
        CommitNamed(check);
    }
    return *made_;
}

FileStatus StatusOf(const struct stat& status) {
    const auto nanoseconds = [](const timespec& time) {
        return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
    };
    return {IdentityOf(status), static_cast<uint64_t>(status.st_size), nanoseconds(status.st_mtim),
            nanoseconds(status.st_ctim), S_ISREG(status.st_mode)};
}

std::optional<FileStatus> StatusAt(const std::string& name) {
    struct stat existing;
    if (lstat(name.c_str(), &existing) != 0) return std::nullopt;
    return StatusOf(existing);
}

std::optional<FileIdentity> IdentityAt(const std::string& name) {
    const std::optional<FileStatus> status = StatusAt(name);
    if (!status) return std::nullopt;
    return status->Identity;
}

void SetFileSize(int fd, uint64_t size) {
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) throw SystemLineError(errno);
}

bool TargetFile::NameTaken(const ReplaceCheck& check) {
    const std::optional<FileStatus> existing = StatusAt(name_);
    if (!existing) return false;
    if (!check) return true;
    try {
        check(*existing);
    } catch (...) {
        Discard();
        throw;
    }
    return true;
}

void TargetFile::CommitUnnamed(const ReplaceCheck& check) {
    const int linked = LinkDescriptor(fd_.Get(), name_);
    if (linked == 0) {
        if (fd_.Close() != 0 && errno != EINTR) {
            const int error = errno;
            unlink(name_.c_str());
            throw SystemLineError(error);
        }
        return;
    }
    if (linked != EEXIST) Fail(linked);
    // A name gone meanwhile has nothing to keep; the rename below gives it.
    if (check) NameTaken(check);
    // A link never replaces a file, a rename does: the file takes a hidden name
    // first and is renamed over the one there. Only an existing file has
    // anything to lose in a power cut, so only a copy that replaces one is
    // flushed first.
    if (durable_ && fsync(fd_.Get()) != 0) Fail(errno);
    try {
        temporary_ = MakeTemporary(directory_, [this](const std::string& temporary) {
            return LinkDescriptor(fd_.Get(), temporary);
        });
    } catch (const LineError&) {
        Discard();
        throw;
    }
    Rename();
}

void TargetFile::CommitNamed(const ReplaceCheck& check) {
    // A file system that writes on close reports a full disk here.
    if (fd_.Close() != 0 && errno != EINTR) Fail(errno);
    // Flushing every new file would cost more than the copy itself for many
    // small files; only an existing file has anything to lose, so the rename
    // first refuses to replace one, and only then is the copy flushed. Where
    // the file system cannot refuse, the name is looked at instead.
    if (!durable_) {
        if (check) NameTaken(check);
    } else {
        if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, name_.c_str(), RENAME_NOREPLACE) ==
            0) {
            SignalTemporarySet = 0;
            temporary_.clear();
            return;
        }
        const int refused = errno;
        if (refused != EEXIST && refused != EINVAL && refused != ENOSYS) Fail(refused);
        const bool taken = NameTaken(check);
        if (refused == EEXIST || taken) {
            if (const int error = FlushByName(temporary_); error != 0) Fail(error);
        }
    }
    Rename();
}

void TargetFile::Rename() {
    if (fd_.Valid() && fd_.Close() != 0 && errno != EINTR) Fail(errno);
    // A rename over a file makes ext4 write the new one out at once, lest a
    // power cut leave it empty; that takes longer than the whole of a dump
    // job. What need not be durable swaps names with the old file instead,
    // which is then removed.
    if (!durable_ &&
        renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, name_.c_str(), RENAME_EXCHANGE) == 0) {
        if (unlink(temporary_.c_str()) != 0) {
            // A directory of that name: it goes back where it was.
            const int error = errno;
            renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, name_.c_str(), RENAME_EXCHANGE);
            Fail(error);
        }
    } else if (rename(temporary_.c_str(), name_.c_str()) != 0) {
        Fail(errno);
    }
    SignalTemporarySet = 0;
    temporary_.clear();
}

void TargetFile::Fail(int error) {
    Discard();
    throw SystemLineError(error);
}

FileIdentity MakeSymbolicLink(const std::string& name, const std::string& target,
                              const ReplaceCheck& check) {
    const std::string temporary = MakeTemporary("", [&](const std::string& hidden) {
        return symlink(target.c_str(), hidden.c_str()) == 0 ? 0 : errno;
    });
    const auto discard = [&] {
        unlink(temporary.c_str());
        SignalTemporarySet = 0;
    };
    try {
        if (const std::optional<FileStatus> existing = StatusAt(name); existing && check) {
            check(*existing);
        }
    } catch (...) {
        discard();
        throw;
    }
    struct stat made;
    if (lstat(temporary.c_str(), &made) != 0) {
        const int error = errno;
        discard();
        throw SystemLineError(error);
    }
    // A rename replaces the name itself, a file or a link, and never what a
    // link points to; a directory of that name stays and the link goes.
    if (rename(temporary.c_str(), name.c_str()) != 0) {
        const int error = errno;
        discard();
        throw SystemLineError(error);
    }
    SignalTemporarySet = 0;
    return IdentityOf(made);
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
