#pragma once

// The one owner of a file descriptor: it is closed when its UniqueFd goes out
// of scope or is given another, so no path out of a function leaks it and
// none closes it twice. Moved, never copied.

#include <unistd.h>

namespace posix {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held, if any, without looking at the outcome, and
    // holds fd instead.
    void Reset(int fd = -1) {
        if (fd_ >= 0 && fd_ != fd) close(fd_);
        fd_ = fd;
    }
    // Closes the descriptor held and returns what close() returned (0, or -1
    // with errno set); the descriptor is given up either way. 0 when none is
    // held.
    int Close() {
        const int fd = Release();
        return fd >= 0 ? close(fd) : 0;
    }

private:
    int fd_ = -1;
};

}  // namespace posix
