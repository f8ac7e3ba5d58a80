#include "platform/UniqueFd.h"

#include <unistd.h>

namespace orblis::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
}

int UniqueFd::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

int UniqueFd::Close() {
    const int fd = Release();
    return fd >= 0 ? ::close(fd) : 0;
}

}  // namespace orblis::platform
