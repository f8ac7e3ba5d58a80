#include "reader/edge/OpenInput.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvar {
namespace {

// What a file of mode is, for a refusal.
std::string KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISBLK(mode)) return "a block device";
    return "a special file";
}

OpenedInput Refused(std::string reason) {
    OpenedInput refused;
    refused.Reason = std::move(reason);
    return refused;
}

}  // namespace

OpenedInput OpenInput(const std::string& path, InputKind kind) {
    const std::string expected = kind == InputKind::RegularFile
                                     ? "not a regular file"
                                     : "not a regular file or block device";
    posix::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.Valid()) {
        const int error = errno;
        // A socket cannot be opened at all; say what it is.
        struct stat status;
        if (error == ENXIO && stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
            return Refused(KindOf(status.st_mode) + ", " + expected);
        }
        return Refused(std::strerror(error));
    }
    OpenedInput opened;
    const auto fail = [](std::string reason) { return Refused(std::move(reason)); };
    if (fstat(fd.Get(), &opened.Status) != 0) return fail(std::strerror(errno));
    const mode_t mode = opened.Status.st_mode;
    if (S_ISDIR(mode)) return fail(std::strerror(EISDIR));
    const bool device = S_ISBLK(mode) && kind == InputKind::FileOrBlockDevice;
    if (!S_ISREG(mode) && !device) return fail(KindOf(mode) + ", " + expected);

    if (device) {
        // Opened without waiting, a CD drive skips its check for a disc; the
        // same device is opened again through the open descriptor, so no
        // other file can have taken its name meanwhile.
        const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
        posix::UniqueFd again(open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (again.Valid()) {
            opened.Fd = std::move(again);
            return opened;
        }
        if (errno != ENOENT) return fail(std::strerror(errno));
    }
    const int flags = fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fail(std::strerror(errno));
    opened.Fd = std::move(fd);
    return opened;
}

bool IsRegularFile(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

long ReadOnce(int fd, uint64_t offset, char* buffer, size_t count) {
    ssize_t got;
    do {
        got = pread(fd, buffer, count, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

}  // namespace kelvar
