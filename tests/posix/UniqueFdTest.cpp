#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "posix/UniqueFd.h"

namespace posix {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

int OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, ClosesItsDescriptorOnceWhereverItEndsUp) {
    int fd = OpenNull();
    {
        UniqueFd first(fd);
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first.Valid());
        UniqueFd third;
        third = std::move(second);
        EXPECT_EQ(third.Get(), fd);
        EXPECT_TRUE(IsOpen(fd));
    }
    EXPECT_FALSE(IsOpen(fd));

    // Reset closes the one held before taking the next; Release gives it up.
    const int a = OpenNull();
    const int b = OpenNull();
    UniqueFd held(a);
    held.Reset(b);
    EXPECT_FALSE(IsOpen(a));
    EXPECT_EQ(held.Release(), b);
    EXPECT_FALSE(held.Valid());
    EXPECT_TRUE(IsOpen(b));
    ::close(b);

    // Close tells how the close went and leaves nothing to close again.
    UniqueFd closing(OpenNull());
    EXPECT_EQ(closing.Close(), 0);
    EXPECT_FALSE(closing.Valid());
    EXPECT_EQ(closing.Close(), 0);
}

}  // namespace
}  // namespace posix
