#include "platform/DirectoryLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "posix/UniqueFd.h"

namespace orblis::platform {
namespace {

using Kind = DirectoryLockOutcome::Kind;

// What an attempt at one of the two locks came to: taken (fd holds it), busy,
// or not to be had (error).
struct Attempt {
    posix::UniqueFd Held;
    bool Busy = false;
    int Error = 0;
};

// Binds the abstract socket name of the directory of status.
Attempt BindName(const struct stat& status) {
    Attempt attempt;
    attempt.Held.Reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!attempt.Held.Valid()) {
        attempt.Error = errno;
        return attempt;
    }
    const std::string name =
        "orblis/directory/" + std::to_string(status.st_dev) + "/" + std::to_string(status.st_ino);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A leading NUL puts the name in the abstract namespace; the rest of the
    // address is the name, without a terminating NUL.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(attempt.Held.Get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        attempt.Busy = errno == EADDRINUSE;
        attempt.Error = errno;
        attempt.Held.Reset();
    }
    return attempt;
}

// Takes an advisory lock on the current directory, where it can be opened.
Attempt LockDirectory() {
    Attempt attempt;
    attempt.Held.Reset(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!attempt.Held.Valid()) {
        attempt.Error = errno;
        return attempt;
    }
    int result;
    do {
        result = ::flock(attempt.Held.Get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        attempt.Busy = errno == EWOULDBLOCK;
        attempt.Error = errno;
        attempt.Held.Reset();
    }
    return attempt;
}

}  // namespace

DirectoryLockOutcome LockWorkingDirectory() {
    static posix::UniqueFd nameHeld;
    static posix::UniqueFd directoryHeld;
    DirectoryLockOutcome outcome;
    struct stat status;
    if (::stat(".", &status) != 0) {
        outcome.Result = Kind::Impossible;
        outcome.Reason = std::strerror(errno);
        return outcome;
    }
    Attempt name = BindName(status);
    Attempt directory = LockDirectory();
    if (name.Busy || directory.Busy) {
        outcome.Result = Kind::Busy;
        return outcome;
    }
    if (!name.Held.Valid() && !directory.Held.Valid()) {
        outcome.Result = Kind::Impossible;
        outcome.Reason = std::strerror(name.Error);
        return outcome;
    }
    nameHeld = std::move(name.Held);
    directoryHeld = std::move(directory.Held);
    return outcome;
}

}  // namespace orblis::platform
