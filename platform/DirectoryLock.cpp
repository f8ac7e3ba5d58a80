#include "platform/DirectoryLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <utility>

#include "posix/UniqueFd.h"

namespace orblis::platform {

bool LockWorkingDirectory() {
    static posix::UniqueFd held;
    posix::UniqueFd directory(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.Valid()) return true;
    int result;
    do {
        result = ::flock(directory.Get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return errno != EWOULDBLOCK;
    held = std::move(directory);
    return true;
}

}  // namespace orblis::platform
