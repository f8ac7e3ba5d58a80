// A disc kept as plain 2048-byte sectors: an .iso file of any size, or a block
// device such as /dev/cdrom, whose size the kernel reports.

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "reader/edge/Drive.h"
#include "reader/edge/ImageFile.h"
#include "reader/edge/KeptFiles.h"
#include "reader/edge/OpenInput.h"
#include "reader/images/Disc.h"

namespace kelvar {
namespace {

class PlainImage final : public Disc {
public:
    PlainImage(std::string path, posix::UniqueFd fd, uint64_t size, bool sparse)
        : path_(std::move(path)), fd_(std::move(fd)), size_(size), sparse_(sparse) {}

    uint64_t Size() const override { return size_; }

    size_t Read(uint64_t offset, char* buffer, size_t count) override {
        if (offset >= size_) return 0;
        if (count > size_ - offset) count = static_cast<size_t>(size_ - offset);
        // Fewer bytes come only when the file has become shorter than it was
        // when it was opened.
        return ReadFully(fd_.Get(), offset, buffer, count, path_);
    }

    std::optional<PlainSpan> Plain() const override { return PlainSpan{fd_.Get(), 0, sparse_}; }

private:
    std::string path_;
    posix::UniqueFd fd_;
    uint64_t size_;
    bool sparse_;
};

}  // namespace

std::unique_ptr<Disc> OpenPlainImage(const std::string& path) {
    if (auto drive = OpenDrive(path)) return drive;
    OpenedInput opened = OpenInput(path, InputKind::FileOrBlockDevice);
    if (!opened.Fd.Valid()) throw DiscError(path + ": " + opened.Reason);
    KeepFile(opened.Status, "the disc image");
    uint64_t size = static_cast<uint64_t>(opened.Status.st_size);
    // Only a file with holes is worth asking where they are, once per copy.
    const bool sparse = S_ISREG(opened.Status.st_mode) &&
                        static_cast<uint64_t>(opened.Status.st_blocks) * 512 < size;
    if (S_ISBLK(opened.Status.st_mode) && ioctl(opened.Fd.Get(), BLKGETSIZE64, &size) != 0) {
        throw DiscError(path + ": " + std::strerror(errno));
    }
    return std::make_unique<PlainImage>(path, std::move(opened.Fd), size, sparse);
}

}  // namespace kelvar
