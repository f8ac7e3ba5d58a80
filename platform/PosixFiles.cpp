#include "platform/PosixFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "posix/UniqueFd.h"

namespace orblis::platform {
namespace {

constexpr char EndOfText = 0x1A;
constexpr off_t EndOfTextSearch = 128;  // how far from the end the byte counts
// The hidden names a job file takes on its way to its own: ".orblis-PID-N"
// beside it, N random.
constexpr char TemporaryPrefix[] = ".orblis-";

// A failure about what stands under name.
[[noreturn]] void Fail(std::string_view what, const std::string& name, int error = errno) {
    throw FileError(FileErrorText(what, name, error), name);
}

// A failure of the new file that is to take name, which goes with it: what
// stands under name is not touched.
[[noreturn]] void FailNew(std::string_view what, const std::string& name, int error = errno) {
    throw PlatformError(FileErrorText(what, name, error));
}

// A hidden name in directory ("" or a path ending in "/") that nobody can
// tell in advance, so that no name planted before the run can be the one.
std::string FreshHiddenName(const std::string& directory) {
    static std::random_device device;
    const uint64_t value = (uint64_t(device()) << 32) | device();
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
    return directory + TemporaryPrefix + std::to_string(::getpid()) + "-" + digits;
}

// Links the file of no name open on fd under name; never replaces a file of
// that name (EEXIST). Returns 0 or the error number.
int LinkUnnamed(int fd, const std::string& name) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, path, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

// What a file of mode is, for a refusal.
std::string KindOf(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

// Why the file of status is no work file of ORBLIS's own: anything but a
// regular file, and a regular file that has another name too, which may be
// any file of the user's.
std::optional<std::string> WhyNotOwnFile(const struct stat& status) {
    if (!S_ISREG(status.st_mode)) return KindOf(status.st_mode) + ", not a regular file";
    if (status.st_nlink != 1) return std::string("a hard link, not a file of its own");
    return std::nullopt;
}

// Opens the work file name with flags (O_CREAT among them), never following a
// symbolic link nor waiting on a FIFO or a device, and only when it is a file
// of its own (WhyNotOwnFile). A file found otherwise is refused with
// FileError "cannot <use> NAME: <what it is>, not a regular file", and is
// left as it was; any other failure is "cannot open NAME: <reason>".
posix::UniqueFd OpenWorkFile(const std::string& name, int flags, std::string_view use) {
    posix::UniqueFd fd(
        ::open(name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    struct stat status;
    if (!fd.Valid()) {
        const int error = errno;
        // A link, a directory or a socket under the name: say what it is.
        if (::lstat(name.c_str(), &status) == 0) {
            if (const auto why = WhyNotOwnFile(status)) {
                throw FileError("cannot " + std::string(use) + " " + name + ": " + *why, name);
            }
        }
        Fail("open", name, error);
    }
    if (::fstat(fd.Get(), &status) != 0) Fail("open", name);
    if (const auto why = WhyNotOwnFile(status)) {
        throw FileError("cannot " + std::string(use) + " " + name + ": " + *why, name);
    }
    return fd;
}

// Reads up to count bytes at offset into buffer, as many as the file holds
// there; returns how many came.
size_t ReadAt(int fd, const std::string& name, off_t offset, char* buffer, size_t count) {
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, buffer + got, count - got, offset + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("read", name);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

// Closes fd; a failure is reported once, the descriptor being given up.
void CloseOrFail(posix::UniqueFd& fd, const std::string& name) {
    if (fd.Close() != 0) Fail("close", name);
}

class PosixDataFile : public DataFile {
public:
    PosixDataFile(posix::UniqueFd fd, std::string name)
        : fd_(std::move(fd)), name_(std::move(name)) {}

    size_t Read(uint64_t offset, void* buffer, size_t count) override {
        auto* bytes = static_cast<char*>(buffer);
        const size_t got = ReadAt(fd_.Get(), name_, static_cast<off_t>(offset), bytes, count);
        std::memset(bytes + got, 0, count - got);
        return got;
    }

    void Close() override { CloseOrFail(fd_, name_); }

private:
    posix::UniqueFd fd_;
    std::string name_;
};

class PosixTextFile : public TextFile {
public:
    // How the file open on fd stands to name: the file itself (appended to),
    // a new file of no name, or a new file of a hidden name; a new file takes
    // name when it is closed, and is then added to made.
    enum class Form { Itself, Unnamed, Hidden };

    PosixTextFile(posix::UniqueFd fd, std::string name, off_t end, Form form = Form::Itself,
                  std::string hidden = {}, std::set<std::string>* made = nullptr)
        : fd_(std::move(fd)),
          name_(std::move(name)),
          end_(end),
          form_(form),
          hidden_(std::move(hidden)),
          made_(made) {}
    // A new file that did not take its name is removed (one of no name goes
    // with its descriptor).
    ~PosixTextFile() override {
        fd_.Reset();
        if (form_ == Form::Hidden) ::unlink(hidden_.c_str());
    }

    void WriteLine(std::string_view bytes) override {
        std::string line;
        line.reserve(bytes.size() + 2);
        line.append(bytes).append("\r\n");
        size_t written = 0;
        while (written < line.size()) {
            const ssize_t n = ::pwrite(fd_.Get(), line.data() + written, line.size() - written,
                                       end_ + static_cast<off_t>(written));
            if (n > 0) {
                written += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // A write that takes nothing after a short one is the disk being
            // full; report it as such.
            const int error = n == 0 ? ENOSPC : errno;
            if (written > 0) {
                const int ignored = ::ftruncate(fd_.Get(), end_);
                (void)ignored;
            }
            if (form_ == Form::Itself) Fail("write", name_, error);
            FailNew("write", name_, error);
        }
        end_ += static_cast<off_t>(line.size());
    }

    void Close() override {
        if (form_ == Form::Itself) {
            CloseOrFail(fd_, name_);
            return;
        }
        if (form_ == Form::Unnamed) {
            // The file gets a hidden name of its own first: a link never
            // replaces, and the rename below does, without writing through.
            for (;;) {
                std::string hidden = FreshHiddenName(directory());
                const int error = LinkUnnamed(fd_.Get(), hidden);
                if (error == 0) {
                    hidden_ = std::move(hidden);
                    form_ = Form::Hidden;
                    break;
                }
                if (error != EEXIST) FailNew("create", name_, error);
            }
        }
        if (fd_.Close() != 0) FailNew("close", name_);
        // Whatever stood under the name (a file, a link, a FIFO) is replaced
        // as such, never written through.
        TakeName();
        form_ = Form::Itself;
        if (made_ != nullptr) made_->insert(name_);
    }

private:
    // The directory of name_, "" or a path ending in "/".
    std::string directory() const {
        const size_t slash = name_.rfind('/');
        return slash == std::string::npos ? "" : name_.substr(0, slash + 1);
    }

    // The new file takes name_. A rename over a file makes ext4 write the new
    // one out at once, lest a power cut leave it empty, which took 0.3 to
    // 0.5 ms of every directory move; the job file need not outlast a power
    // cut, so it swaps names with the old one, which is then removed.
    void TakeName() {
        if (::renameat2(AT_FDCWD, hidden_.c_str(), AT_FDCWD, name_.c_str(), RENAME_EXCHANGE) != 0) {
            // Nothing under the name yet, or a file system that cannot swap.
            if (::rename(hidden_.c_str(), name_.c_str()) != 0) Fail("create", name_);
            return;
        }
        if (::unlink(hidden_.c_str()) != 0) {
            // A directory of that name goes back where it was, and is
            // refused as a rename over it would be.
            const int error = errno;
            ::renameat2(AT_FDCWD, hidden_.c_str(), AT_FDCWD, name_.c_str(), RENAME_EXCHANGE);
            Fail("create", name_, error);
        }
    }

    posix::UniqueFd fd_;
    std::string name_;
    off_t end_;  // where the next line goes
    Form form_;
    std::string hidden_;  // the new file's name until it takes name_
    std::set<std::string>* made_;
};

// Where appended lines start in the file open on fd: at the first 0x1A among
// its last 128 bytes, which is cut off, or else at its end.
off_t AppendStart(int fd, const std::string& name) {
    struct stat status;
    if (::fstat(fd, &status) != 0) Fail("read", name);
    const off_t size = status.st_size;
    const off_t tailStart = size > EndOfTextSearch ? size - EndOfTextSearch : 0;
    char tail[EndOfTextSearch];
    const size_t got = ReadAt(fd, name, tailStart, tail, static_cast<size_t>(size - tailStart));
    const void* mark = std::memchr(tail, EndOfText, got);
    if (mark == nullptr) return size;
    const off_t at = tailStart + (static_cast<const char*>(mark) - tail);
    if (::ftruncate(fd, at) != 0) Fail("write", name);
    return at;
}

}  // namespace

std::string FileErrorText(std::string_view what, const std::string& name, int error) {
    std::string text = "cannot ";
    text.append(what).append(" ").append(name).append(": ").append(std::strerror(error));
    return text;
}

std::unique_ptr<DataFile> PosixFiles::OpenDataFile(const std::string& name) {
    // Read-only with O_CREAT: a missing file is made empty, and an existing
    // file that is not writable can still be read.
    posix::UniqueFd fd = OpenWorkFile(name, O_RDONLY | O_CREAT, "read");
    made_.insert(name);
    return std::make_unique<PosixDataFile>(std::move(fd), name);
}

std::unique_ptr<TextFile> PosixFiles::CreateTextFile(const std::string& name) {
    using Form = PosixTextFile::Form;
    const size_t slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    // A file of no name can be linked only through /proc (or with a
    // privilege); without either, or where the file system makes no such
    // files, the new file has its hidden name from the start.
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    if (procMounted) {
        const std::string where = directory.empty() ? "." : directory;
        posix::UniqueFd fd(::open(where.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (fd.Valid()) {
            return std::make_unique<PosixTextFile>(std::move(fd), name, 0, Form::Unnamed,
                                                   std::string(), &made_);
        }
    }
    for (;;) {
        std::string hidden = FreshHiddenName(directory);
        posix::UniqueFd fd(
            ::open(hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
        if (fd.Valid()) {
            return std::make_unique<PosixTextFile>(std::move(fd), name, 0, Form::Hidden,
                                                   std::move(hidden), &made_);
        }
        if (errno != EEXIST) FailNew("create", name);
    }
}

std::unique_ptr<TextFile> PosixFiles::AppendTextFile(const std::string& name) {
    posix::UniqueFd fd = OpenWorkFile(name, O_RDWR | O_CREAT, "write");
    const off_t start = AppendStart(fd.Get(), name);
    return std::make_unique<PosixTextFile>(std::move(fd), name, start);
}

void PosixFiles::DeleteFile(const std::string& name) {
    if (::unlink(name.c_str()) != 0) Fail("delete", name);
    made_.erase(name);
}

void PosixFiles::DeleteFileIfPresent(const std::string& name) {
    if (::unlink(name.c_str()) != 0 && errno != ENOENT) Fail("delete", name);
    made_.erase(name);
}

void PosixFiles::RemoveMadeFiles(const std::string& keep) {
    for (const std::string& name : made_) {
        if (name != keep) ::unlink(name.c_str());
    }
    made_.clear();
}

}  // namespace orblis::platform
