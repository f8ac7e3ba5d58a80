#include "reader/RawTrack.h"

#include <algorithm>
#include <cstring>

namespace kelvar {
namespace {

constexpr uint64_t BlockSize = 2048;
// Raw sectors read with one pread: enough to keep system calls rare, small
// enough (about 600 KiB) to stay in the processor's caches.
constexpr uint64_t BatchSectors = 256;
constexpr char Sync[12] = {0,      '\xFF', '\xFF', '\xFF', '\xFF', '\xFF',
                           '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', 0};
// The subheader's submode byte marks form 2 with bit 5.
constexpr unsigned char SubmodeForm2 = 0x20;

std::string SectorError(uint64_t sector, const std::string& what) {
    return "sector " + std::to_string(sector) + " " + what;
}

// Where the user data of one sector of the file lies within it; throws
// DiscError when the sector holds none.
const char* UserData(const char* sector, SectorForm form, uint64_t block) {
    switch (form) {
        case SectorForm::UserData:
            return sector;
        case SectorForm::Mode2:
            if (static_cast<unsigned char>(sector[2]) & SubmodeForm2) {
                throw DiscError(SectorError(block, "is mode 2 form 2"));
            }
            return sector + 8;
        case SectorForm::Raw:
            break;
    }
    if (std::memcmp(sector, Sync, sizeof Sync) != 0) {
        throw DiscError(SectorError(block, "has no sync pattern"));
    }
    const auto mode = static_cast<unsigned char>(sector[15]);
    if (mode == 1) return sector + 16;
    if (mode == 2) {
        if (static_cast<unsigned char>(sector[18]) & SubmodeForm2) {
            throw DiscError(SectorError(block, "is mode 2 form 2"));
        }
        return sector + 24;
    }
    if (mode == 0) throw DiscError(SectorError(block, "is mode 0 and holds no data"));
    static const char digits[] = "0123456789ABCDEF";
    throw DiscError(SectorError(
        block, std::string("has mode byte 0x") + digits[mode >> 4] + digits[mode & 15]));
}

class RawTrack final : public Disc {
public:
    explicit RawTrack(TrackPlan plan) : plan_(std::move(plan)) {
        uint64_t first = 0;
        for (const TrackPiece& piece : plan_.Pieces) {
            firstSector_.push_back(first);
            first += piece.Sectors;
        }
        sectors_ = first;
    }

    uint64_t Size() const override { return sectors_ * BlockSize; }

    size_t Read(uint64_t offset, char* buffer, size_t count) override {
        if (offset >= Size()) return 0;
        count = static_cast<size_t>(std::min<uint64_t>(count, Size() - offset));
        size_t done = 0;
        while (done < count) {
            const uint64_t at = offset + done;
            const size_t got = ReadWithinPiece(at, buffer + done, count - done);
            // The file has become shorter than it was when it was opened.
            if (got == 0) break;
            done += got;
        }
        return done;
    }

    std::optional<PlainSpan> Plain() const override {
        if (plan_.Pieces.size() != 1) return std::nullopt;
        const TrackPiece& piece = plan_.Pieces.front();
        if (piece.Layout.Form != SectorForm::UserData || piece.Layout.Stride != BlockSize ||
            piece.Layout.Swapped) {
            return std::nullopt;
        }
        return PlainSpan{plan_.Files[piece.File].Fd(), piece.Offset};
    }

private:
    // Reads from disc byte at up to count bytes that lie in one piece.
    size_t ReadWithinPiece(uint64_t at, char* buffer, size_t count) {
        const uint64_t sector = at / BlockSize;
        const size_t index =
            static_cast<size_t>(std::upper_bound(firstSector_.begin(), firstSector_.end(), sector) -
                                firstSector_.begin() - 1);
        const TrackPiece& piece = plan_.Pieces[index];
        const ImageFile& file = plan_.Files[piece.File];
        const uint64_t pieceEnd = (firstSector_[index] + piece.Sectors) * BlockSize;
        count = static_cast<size_t>(std::min<uint64_t>(count, pieceEnd - at));
        const uint64_t inPiece = sector - firstSector_[index];
        const SectorLayout& layout = piece.Layout;

        if (layout.Form == SectorForm::UserData && layout.Stride == BlockSize && !layout.Swapped) {
            return file.ReadAt(piece.Offset + inPiece * BlockSize + at % BlockSize, buffer, count);
        }

        const uint64_t lastSector = (at + count - 1) / BlockSize;
        const uint64_t wanted = std::min(lastSector - sector + 1, BatchSectors);
        if (!(batchPiece_ == index && sector >= batchFirst_ &&
              sector < batchFirst_ + batchCount_)) {
            LoadBatch(index, sector, wanted);
        }
        size_t done = 0;
        uint64_t current = sector;
        while (done < count && current < batchFirst_ + batchCount_) {
            const char* raw = batch_.data() + (current - batchFirst_) * layout.Stride;
            const char* data = UserData(raw, layout.Form, current);
            const uint64_t within = (at + done) % BlockSize;
            const size_t take =
                static_cast<size_t>(std::min<uint64_t>(BlockSize - within, count - done));
            std::memcpy(buffer + done, data + within, take);
            done += take;
            ++current;
        }
        return done;
    }

    // Reads count sectors of piece index from sector on into the batch buffer;
    // fewer when the file has become shorter.
    void LoadBatch(size_t index, uint64_t sector, uint64_t count) {
        const TrackPiece& piece = plan_.Pieces[index];
        const uint32_t stride = piece.Layout.Stride;
        batch_.resize(static_cast<size_t>(BatchSectors * stride));
        const uint64_t offset = piece.Offset + (sector - firstSector_[index]) * stride;
        const size_t got = plan_.Files[piece.File].ReadAt(offset, batch_.data(),
                                                          static_cast<size_t>(count * stride));
        if (piece.Layout.Swapped) {
            for (size_t i = 0; i + 1 < got; i += 2) std::swap(batch_[i], batch_[i + 1]);
        }
        batchPiece_ = index;
        batchFirst_ = sector;
        batchCount_ = got / stride;
    }

    TrackPlan plan_;
    std::vector<uint64_t> firstSector_;  // the disc's sector number of each piece's first sector
    uint64_t sectors_ = 0;
    std::vector<char> batch_;
    size_t batchPiece_ = 0;
    uint64_t batchFirst_ = 0;
    uint64_t batchCount_ = 0;
};

}  // namespace

uint32_t FormSize(SectorForm form) {
    switch (form) {
        case SectorForm::UserData:
            return 2048;
        case SectorForm::Mode2:
            return 2336;
        case SectorForm::Raw:
            break;
    }
    return 2352;
}

std::string FileSubject(const std::string& image, const ImageFile& file) {
    return file.Shown() == image ? "the image" : "file " + Quoted(file.Shown());
}

uint64_t SectorsToEnd(const std::string& image, const ImageFile& file, uint64_t offset,
                      uint32_t stride) {
    if (offset >= file.Size()) return 0;
    const uint64_t rest = file.Size() - offset;
    if (rest % stride != 0) {
        throw DiscError(image + ": " + FileSubject(image, file) +
                        " is truncated: its last sector holds " + std::to_string(rest % stride) +
                        " of " + std::to_string(stride) + " bytes");
    }
    return rest / stride;
}

std::unique_ptr<Disc> MakeRawTrack(TrackPlan plan) {
    std::erase_if(plan.Pieces, [](const TrackPiece& piece) { return piece.Sectors == 0; });
    if (plan.Pieces.empty()) {
        throw DiscError(plan.Image + ": track " + std::to_string(plan.Track) + " holds no sectors");
    }
    for (const TrackPiece& piece : plan.Pieces) {
        const ImageFile& file = plan.Files.at(piece.File);
        const uint64_t stride = piece.Layout.Stride;
        const uint64_t held =
            piece.Offset >= file.Size() ? 0 : (file.Size() - piece.Offset) / stride;
        if (held < piece.Sectors) {
            throw DiscError(
                plan.Image + ": " + FileSubject(plan.Image, file) + " is truncated: track " +
                std::to_string(plan.Track) + " needs " + std::to_string(piece.Sectors) +
                " sectors of " + std::to_string(stride) + " bytes from byte " +
                std::to_string(piece.Offset) + " but the file holds " + std::to_string(held));
        }
    }
    return std::make_unique<RawTrack>(std::move(plan));
}

bool StartsWithSync(std::string_view bytes) {
    return bytes.size() >= sizeof Sync && std::memcmp(bytes.data(), Sync, sizeof Sync) == 0;
}

}  // namespace kelvar
