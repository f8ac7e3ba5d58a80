#include "reader/edge/Drive.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "posix/UniqueFd.h"
#include "reader/edge/KeptFiles.h"
#include "reader/images/DrivePieces.h"
#include "reader/images/DriveStatus.h"

namespace kelvar {
namespace {

constexpr uint64_t BlockBytes = 2048;
// Memory that reads past the page cache go through is aligned to a page.
constexpr size_t BufferAlignment = 4096;

std::function<void()>& WaitReport() {
    static std::function<void()> report;
    return report;
}

// Linux's CD-ROM driver, asked through the device's descriptor.
class LinuxDrive final : public DriveQuestions {
public:
    explicit LinuxDrive(int fd) : fd_(fd) {}

    std::optional<DriveState> State() override {
        const int state = ioctl(fd_, CDROM_DRIVE_STATUS, CDSL_CURRENT);
        if (state < 0) {
            // A disk, a loop device: the question is not theirs.
            if (errno == ENOTTY || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
                return std::nullopt;
            return DriveState::NoInfo;
        }
        switch (state) {
            case CDS_DISC_OK:
                return DriveState::DiscOk;
            case CDS_NO_DISC:
                return DriveState::NoDisc;
            case CDS_TRAY_OPEN:
                return DriveState::TrayOpen;
            case CDS_DRIVE_NOT_READY:
                return DriveState::NotReady;
            default:
                return DriveState::NoInfo;
        }
    }

    DiscContent Content() override {
        switch (ioctl(fd_, CDROM_DISC_STATUS)) {
            case CDS_AUDIO:
                return DiscContent::Audio;
            case CDS_MIXED:
                return DiscContent::Mixed;
            case CDS_DATA_1:
            case CDS_DATA_2:
            case CDS_XA_2_1:
            case CDS_XA_2_2:
                return DiscContent::Data;
            case CDS_NO_DISC:
                return DiscContent::NoDisc;
            case CDS_TRAY_OPEN:
                return DiscContent::TrayOpen;
            default:
                return DiscContent::NoInfo;
        }
    }

    std::optional<LastSession> Session() override {
        cdrom_multisession answer{};
        answer.addr_format = CDROM_LBA;
        if (ioctl(fd_, CDROMMULTISESSION, &answer) != 0 || answer.addr_format != CDROM_LBA)
            return std::nullopt;
        if (answer.addr.lba < 0) return LastSession{};
        return LastSession{static_cast<uint64_t>(answer.addr.lba), answer.xa_flag != 0};
    }

private:
    int fd_;
};

struct FreeAligned {
    void operator()(char* bytes) const { std::free(bytes); }
};

class DriveDisc final : public Disc {
public:
    DriveDisc(std::string path, posix::UniqueFd fd, uint64_t size, uint64_t sector)
        : path_(std::move(path)),
          fd_(std::move(fd)),
          size_(size),
          sector_(std::max(sector, BlockBytes)) {}

    uint64_t Size() const override { return size_; }

    size_t Read(uint64_t offset, char* buffer, size_t count) override {
        if (offset >= size_) return 0;
        return ReadDevice(offset, buffer,
                          static_cast<size_t>(std::min<uint64_t>(count, size_ - offset)));
    }

    uint64_t ReadStep() const override { return Piece(); }

private:
    // Reads up to count bytes from device byte at, in pieces of whole sectors
    // of the device; fewer only where the device ends.
    size_t ReadDevice(uint64_t at, char* out, size_t count) {
        if (!buffer_) {
            buffer_.reset(static_cast<char*>(std::aligned_alloc(BufferAlignment, Largest())));
            if (!buffer_) throw DiscError(path_ + ": " + std::strerror(ENOMEM), ENOMEM);
        }
        size_t done = 0;
        while (done < count) {
            const uint64_t from = at + done;
            // Whole sectors into memory aligned as the buffer is go there
            // without a copy.
            if (from % sector_ == 0 && count - done >= sector_ &&
                reinterpret_cast<uintptr_t>(out + done) % BufferAlignment == 0) {
                const uint64_t want =
                    std::min<uint64_t>((count - done) / sector_ * sector_, Piece());
                const size_t got = ReadInto(out + done, from, want);
                done += got;
                if (got < want) break;
                continue;
            }
            const uint64_t first = from / sector_ * sector_;
            const uint64_t end = std::min(RoundUp(from + (count - done)), first + Piece());
            const auto got = static_cast<ssize_t>(ReadInto(buffer_.get(), first, end - first));
            const uint64_t skip = from - first;
            if (static_cast<uint64_t>(got) <= skip) break;
            const size_t useful = static_cast<size_t>(
                std::min<uint64_t>(static_cast<uint64_t>(got) - skip, count - done));
            std::memcpy(out + done, buffer_.get() + skip, useful);
            done += useful;
            if (static_cast<uint64_t>(got) < end - first) break;
        }
        return done;
    }

    // One read of bytes from device byte at into memory, timed for the
    // size of the next.
    size_t ReadInto(char* memory, uint64_t at, uint64_t bytes) {
        const auto started = std::chrono::steady_clock::now();
        ssize_t got;
        do {
            got = pread(fd_.Get(), memory, static_cast<size_t>(bytes), static_cast<off_t>(at));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            const int error = errno;
            throw DiscError(path_ + ": " + std::strerror(error), error);
        }
        pieces_.Took(static_cast<uint64_t>(got), std::chrono::steady_clock::now() - started);
        return static_cast<size_t>(got);
    }

    uint64_t RoundUp(uint64_t byte) const { return (byte + sector_ - 1) / sector_ * sector_; }
    // The piece in whole sectors of the device, at least one.
    uint64_t Piece() const { return std::max(pieces_.Next() / sector_ * sector_, sector_); }
    size_t Largest() const {
        return static_cast<size_t>(std::max<uint64_t>(DrivePieces::Largest, sector_));
    }

    std::string path_;
    posix::UniqueFd fd_;
    uint64_t size_;
    uint64_t sector_;  // the device's logical sector, 2048 bytes or more
    DrivePieces pieces_;
    std::unique_ptr<char, FreeAligned> buffer_;
};

// The drive's device opened again through fd, now to be read: without
// O_NONBLOCK, which makes the kernel check the disc as at any open, and past
// the page cache where the device allows it (else with read-ahead off, which
// would make every read as long as a window of it).
posix::UniqueFd OpenForReading(int fd) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
    posix::UniqueFd again(open(self.c_str(), flags | O_DIRECT));
    if (again.Valid()) return again;
    again.Reset(open(self.c_str(), flags));
    if (again.Valid()) posix_fadvise(again.Get(), 0, 0, POSIX_FADV_RANDOM);
    return again;
}

}  // namespace

void WhileWaitingForDrive(std::function<void()> report) { WaitReport() = std::move(report); }

std::unique_ptr<Disc> OpenDrive(const std::string& path) {
    posix::UniqueFd probe(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status;
    if (!probe.Valid() || fstat(probe.Get(), &status) != 0 || !S_ISBLK(status.st_mode))
        return nullptr;
    LinuxDrive drive(probe.Get());
    const DriveVerdict verdict = AskDrive(drive, [](std::chrono::milliseconds pause) {
        if (WaitReport()) WaitReport()();
        std::this_thread::sleep_for(pause);
    });
    if (!verdict.IsDrive) return nullptr;
    if (verdict.Refusal) throw DiscError(path + ": " + *verdict.Refusal);
    posix::UniqueFd fd = OpenForReading(probe.Get());
    if (!fd.Valid()) throw DiscError(path + ": " + std::strerror(errno));
    if (fstat(fd.Get(), &status) != 0) throw DiscError(path + ": " + std::strerror(errno));
    KeepFile(status, "the disc image");
    uint64_t size = 0;
    int sector = 0;
    if (ioctl(fd.Get(), BLKGETSIZE64, &size) != 0 || ioctl(fd.Get(), BLKSSZGET, &sector) != 0)
        throw DiscError(path + ": " + std::strerror(errno));
    return FromLastSession(std::make_unique<DriveDisc>(path, std::move(fd), size,
                                                       static_cast<uint64_t>(std::max(sector, 0))),
                           verdict.SessionStart);
}

}  // namespace kelvar
