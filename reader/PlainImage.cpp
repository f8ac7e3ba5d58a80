// A disc kept as plain 2048-byte sectors: an .iso file of any size, or a block
// device such as /dev/cdrom, whose size the kernel reports.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "reader/Disc.h"
#include "reader/ImageFile.h"

namespace kelvar {
namespace {

class PlainImage final : public Disc {
public:
    PlainImage(std::string path, int fd, uint64_t size, bool sparse)
        : path_(std::move(path)), fd_(fd), size_(size), sparse_(sparse) {}
    ~PlainImage() override { close(fd_); }
    PlainImage(const PlainImage&) = delete;
    PlainImage& operator=(const PlainImage&) = delete;

    uint64_t Size() const override { return size_; }

    size_t Read(uint64_t offset, char* buffer, size_t count) override {
        if (offset >= size_) return 0;
        if (count > size_ - offset) count = static_cast<size_t>(size_ - offset);
        // Fewer bytes come only when the file has become shorter than it was
        // when it was opened.
        return ReadFully(fd_, offset, buffer, count, path_);
    }

    std::optional<PlainSpan> Plain() const override { return PlainSpan{fd_, 0, sparse_}; }

private:
    std::string path_;
    int fd_;
    uint64_t size_;
    bool sparse_;
};

}  // namespace

std::unique_ptr<Disc> OpenPlainImage(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw DiscError(path + ": " + std::strerror(errno));
    const auto fail = [&](const std::string& reason) {
        close(fd);
        throw DiscError(path + ": " + reason);
    };
    struct stat status;
    if (fstat(fd, &status) != 0) fail(std::strerror(errno));
    uint64_t size = 0;
    bool sparse = false;
    if (S_ISREG(status.st_mode)) {
        size = static_cast<uint64_t>(status.st_size);
        // Only a file with holes is worth asking where they are, once per copy.
        sparse = static_cast<uint64_t>(status.st_blocks) * 512 < size;
    } else if (S_ISBLK(status.st_mode)) {
        if (ioctl(fd, BLKGETSIZE64, &size) != 0) fail(std::strerror(errno));
    } else if (S_ISDIR(status.st_mode)) {
        fail(std::strerror(EISDIR));
    } else {
        fail("not a disc image or block device");
    }
    return std::make_unique<PlainImage>(path, fd, size, sparse);
}

}  // namespace kelvar
