#include "reader/images/RawTrack.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "format/Escaping.h"
#include "reader/disc/VolumeDescriptors.h"

namespace kelvar {
namespace {

constexpr uint64_t BlockSize = 2048;
// Raw sectors read with one pread: enough to keep system calls rare, small
// enough (about 600 KiB) to stay in the processor's caches.
constexpr uint64_t BatchSectors = 256;
// What a browser reads of the volume descriptors: blocks 16 to 18, the last
// being where most discs begin their path table.
constexpr uint64_t MinDescriptorBlocks = 3;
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
            if (static_cast<unsigned char>(sector[2]) & SubmodeForm2) throw Form2Sector(block);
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
        if (static_cast<unsigned char>(sector[18]) & SubmodeForm2) throw Form2Sector(block);
        return sector + 24;
    }
    if (mode == 0) throw DiscError(SectorError(block, "is mode 0 and holds no data"));
    throw DiscError(SectorError(block, std::string("has mode byte 0x") +
                                           format::HexDigits[mode >> 4] +
                                           format::HexDigits[mode & 15]));
}

uint8_t Bcd(uint64_t value) { return static_cast<uint8_t>(value / 10 << 4 | value % 10); }

// The whole sector at disc address of a 2336-byte mode 2 sector: the sync
// pattern, the header of its address (minute, second and frame in BCD,
// counted from the 150 sectors before address 0) and mode byte 2, then the
// sector as the image holds it.
void WholeMode2Sector(const char* sector, uint64_t address, char* out) {
    std::memcpy(out, Sync, sizeof Sync);
    const uint64_t frames = address + 150;
    out[12] = static_cast<char>(Bcd(frames / 75 / 60 % 100));
    out[13] = static_cast<char>(Bcd(frames / 75 % 60));
    out[14] = static_cast<char>(Bcd(frames % 75));
    out[15] = 2;
    std::memcpy(out + 16, sector, RawSectorBytes - 16);
}

// Where one piece lies among the disc's sectors.
struct Span {
    uint64_t First = 0;  // the sector number of the piece's first sector
    const TrackPiece* Piece = nullptr;
};

class RawTrack final : public Disc {
public:
    explicit RawTrack(TrackPlan plan) : plan_(std::move(plan)) {
        const bool discWide = plan_.LastSession.has_value();
        origin_ = discWide ? 0 : plan_.Tracks.front().Start;
        for (const DataTrack& track : plan_.Tracks) {
            uint64_t first = track.Start - origin_;
            for (const TrackPiece& piece : track.Pieces) {
                spans_.push_back({first, &piece});
                first += piece.Sectors;
            }
            sectors_ = std::max(sectors_, first);
        }
        if (discWide) FindDescriptors(*plan_.LastSession);
    }

    uint64_t Size() const override { return sectors_ * BlockSize; }

    size_t Read(uint64_t offset, char* buffer, size_t count) override {
        if (offset >= Size()) return 0;
        count = static_cast<size_t>(std::min<uint64_t>(count, Size() - offset));
        size_t done = 0;
        while (done < count) {
            const uint64_t at = offset + done;
            uint64_t source = at;
            uint64_t limit = count - done;
            if (descriptorsEnd_ > 0) {
                const uint64_t sector = at / BlockSize;
                if (sector < FirstDescriptorBlock) {
                    limit = std::min(limit, FirstDescriptorBlock * BlockSize - at);
                } else if (sector < descriptorsEnd_) {
                    source = at + *plan_.LastSession * BlockSize;
                    limit = std::min(limit, descriptorsEnd_ * BlockSize - at);
                }
            }
            const size_t got = ReadWithinPiece(source, buffer + done, static_cast<size_t>(limit));
            // The file has become shorter than it was when it was opened.
            if (got == 0) break;
            done += got;
        }
        return done;
    }

    std::optional<PlainSpan> Plain() const override {
        if (spans_.size() != 1 || plan_.LastSession) return std::nullopt;
        const TrackPiece& piece = *spans_.front().Piece;
        if (piece.Layout.Form != SectorForm::UserData || piece.Layout.Stride != BlockSize ||
            piece.Layout.Swapped) {
            return std::nullopt;
        }
        const int fd = plan_.Files[piece.File]->Fd();
        if (fd < 0) return std::nullopt;
        return PlainSpan{fd, piece.Offset};
    }

    size_t ReadRawSectors(uint64_t first, char* buffer, size_t count) override {
        if (first >= sectors_) return 0;
        count = static_cast<size_t>(std::min<uint64_t>(count, sectors_ - first));
        size_t done = 0;
        while (done < count) {
            const uint64_t sector = first + done;
            const size_t index = SpanAt(sector);
            const Span& span = spans_[index];
            const SectorLayout& layout = span.Piece->Layout;
            if (layout.Form == SectorForm::UserData) throw NoRawSectors();
            if (!InBatch(index, sector)) {
                const uint64_t inPiece = span.First + span.Piece->Sectors - sector;
                LoadBatch(index, sector, std::min<uint64_t>({count - done, inPiece, BatchSectors}));
            }
            // Fewer than asked when the file has become shorter.
            if (!InBatch(index, sector)) break;
            for (uint64_t current = sector; done < count && current < batchFirst_ + batchCount_;
                 ++current, ++done) {
                const char* raw = batch_.data() + (current - batchFirst_) * layout.Stride;
                char* out = buffer + done * RawSectorBytes;
                if (layout.Form == SectorForm::Raw) {
                    std::memcpy(out, raw, RawSectorBytes);
                } else {
                    WholeMode2Sector(raw, current + origin_, out);
                }
            }
        }
        return done;
    }

    std::optional<std::string> Outside(uint64_t offset) const override {
        const uint64_t sector = offset / BlockSize;
        if (FindSpan(sector)) return std::nullopt;
        return WhatLiesAt(sector);
    }

private:
    // Counts the volume descriptors of the session whose first data track
    // begins at sector first: they are served from block 16 on.
    void FindDescriptors(uint64_t first) {
        const DescriptorSet set = WalkDescriptors(
            [&](uint64_t block) {
                std::string bytes(BlockSize, '\0');
                try {
                    bytes.resize(ReadWithinPiece(block * BlockSize, bytes.data(), bytes.size()));
                } catch (const DiscError&) {
                    bytes.clear();
                }
                return bytes;
            },
            first + FirstDescriptorBlock);
        descriptorsEnd_ = FirstDescriptorBlock + std::max(set.Blocks, MinDescriptorBlocks);
    }

    // The span that holds sector, if any.
    std::optional<size_t> FindSpan(uint64_t sector) const {
        const auto after =
            std::upper_bound(spans_.begin(), spans_.end(), sector,
                             [](uint64_t s, const Span& span) { return s < span.First; });
        if (after == spans_.begin() || sector >= (after - 1)->First + (after - 1)->Piece->Sectors) {
            return std::nullopt;
        }
        return static_cast<size_t>(after - spans_.begin() - 1);
    }

    // The span that holds sector; throws DiscError saying what lies there
    // when none does.
    size_t SpanAt(uint64_t sector) const {
        if (const auto index = FindSpan(sector)) return *index;
        throw DiscError(WhatLiesAt(sector).value_or(SectorError(sector, "lies in no data track")));
    }

    // What the track marks say of sector, which no data track's pieces hold:
    // the audio track it lies in, or the gap before the next track.
    std::optional<std::string> WhatLiesAt(uint64_t sector) const {
        const uint64_t address = sector + origin_;
        const TrackMark* at = nullptr;
        const TrackMark* next = nullptr;
        for (const TrackMark& mark : plan_.Marks) {
            if (mark.Start <= address) {
                if (at == nullptr || mark.Start > at->Start) at = &mark;
            } else if (next == nullptr || mark.Start < next->Start) {
                next = &mark;
            }
        }
        const auto served = [this](int number) {
            return std::any_of(plan_.Tracks.begin(), plan_.Tracks.end(),
                               [&](const DataTrack& track) { return track.Number == number; });
        };
        if (at != nullptr && (!at->End || address < *at->End)) {
            if (at->Audio) return "range lies in audio track " + std::to_string(at->Number);
            // A data track that is not served, whatever the reason.
            if (!served(at->Number)) return std::nullopt;
        }
        if (next != nullptr)
            return "range lies in the gap before track " + std::to_string(next->Number);
        return std::nullopt;
    }

    bool InBatch(size_t index, uint64_t sector) const {
        return batchSpan_ == index && sector >= batchFirst_ && sector < batchFirst_ + batchCount_;
    }

    // Reads from disc byte at up to count bytes that lie in one piece.
    size_t ReadWithinPiece(uint64_t at, char* buffer, size_t count) {
        const uint64_t sector = at / BlockSize;
        const size_t index = SpanAt(sector);
        const Span& span = spans_[index];
        const TrackPiece& piece = *span.Piece;
        const ImageSource& file = *plan_.Files[piece.File];
        const uint64_t pieceEnd = (span.First + piece.Sectors) * BlockSize;
        count = static_cast<size_t>(std::min<uint64_t>(count, pieceEnd - at));
        const uint64_t inPiece = sector - span.First;
        const SectorLayout& layout = piece.Layout;

        if (layout.Form == SectorForm::UserData && layout.Stride == BlockSize && !layout.Swapped) {
            return file.ReadAt(piece.Offset + inPiece * BlockSize + at % BlockSize, buffer, count);
        }

        const uint64_t lastSector = (at + count - 1) / BlockSize;
        const uint64_t wanted = std::min(lastSector - sector + 1, BatchSectors);
        if (!InBatch(index, sector)) LoadBatch(index, sector, wanted);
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

    // Reads count sectors of span index from sector on into the batch buffer;
    // fewer when the file has become shorter.
    void LoadBatch(size_t index, uint64_t sector, uint64_t count) {
        const Span& span = spans_[index];
        const TrackPiece& piece = *span.Piece;
        const uint32_t stride = piece.Layout.Stride;
        batch_.resize(static_cast<size_t>(BatchSectors * stride));
        const uint64_t offset = piece.Offset + (sector - span.First) * stride;
        const size_t got = plan_.Files[piece.File]->ReadAt(offset, batch_.data(),
                                                           static_cast<size_t>(count * stride));
        if (piece.Layout.Swapped) {
            for (size_t i = 0; i + 1 < got; i += 2) std::swap(batch_[i], batch_[i + 1]);
        }
        batchSpan_ = index;
        batchFirst_ = sector;
        batchCount_ = got / stride;
    }

    TrackPlan plan_;
    std::vector<Span> spans_;  // in the order of their sectors
    uint64_t sectors_ = 0;     // the sectors the disc is served as, holes included
    // The disc address of block 0: the first data track's start on a disc of
    // one data session, else 0.
    uint64_t origin_ = 0;
    // With LastSession: blocks 16 up to this one are read from the last
    // session's own descriptor blocks; 0 otherwise.
    uint64_t descriptorsEnd_ = 0;
    std::vector<char> batch_;
    size_t batchSpan_ = SIZE_MAX;
    uint64_t batchFirst_ = 0;
    uint64_t batchCount_ = 0;
};

}  // namespace

std::string FileSubject(const std::string& image, const ImageSource& file) {
    return file.Shown() == image ? "the image" : "file " + Quoted(file.Shown());
}

uint64_t SectorsToEnd(const std::string& image, const ImageSource& file, uint64_t offset,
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
    const std::string image = plan.Image;
    const auto trackName = [](const DataTrack& track) {
        return "track " + std::to_string(track.Number);
    };
    if (plan.Tracks.empty()) throw DiscError(image + ": no data track");
    // On a disc of one data session the first data track is what it always
    // was; the later ones come on top where they can.
    const bool discWide = plan.LastSession.has_value();
    const int first = plan.Tracks.front().Number;
    const int last = plan.Tracks.back().Number;
    for (DataTrack& track : plan.Tracks) {
        std::erase_if(track.Pieces, [](const TrackPiece& piece) { return piece.Sectors == 0; });
    }
    if (!discWide && plan.Tracks.front().Pieces.empty()) {
        throw DiscError(image + ": track " + std::to_string(first) + " holds no sectors");
    }
    std::erase_if(plan.Tracks, [](const DataTrack& track) { return track.Pieces.empty(); });
    if (plan.Tracks.empty()) {
        throw DiscError(image + ": track " + std::to_string(last) + " holds no sectors");
    }
    for (DataTrack& track : plan.Tracks) {
        const bool strict = discWide || track.Number == first;
        for (TrackPiece& piece : track.Pieces) {
            const ImageSource& file = *plan.Files.at(piece.File);
            const uint64_t stride = piece.Layout.Stride;
            const uint64_t held =
                piece.Offset >= file.Size() ? 0 : (file.Size() - piece.Offset) / stride;
            if (held >= piece.Sectors) continue;
            if (!strict) {
                piece.Sectors = held;
                continue;
            }
            throw DiscError(
                image + ": " + FileSubject(image, file) + " is truncated: " + trackName(track) +
                " needs " + std::to_string(piece.Sectors) + " sectors of " +
                std::to_string(stride) + " bytes from byte " + std::to_string(piece.Offset) +
                " but the file holds " + std::to_string(held));
        }
        std::erase_if(track.Pieces, [](const TrackPiece& piece) { return piece.Sectors == 0; });
    }
    std::erase_if(plan.Tracks, [](const DataTrack& track) { return track.Pieces.empty(); });
    std::stable_sort(plan.Tracks.begin(), plan.Tracks.end(),
                     [](const DataTrack& a, const DataTrack& b) { return a.Start < b.Start; });
    if (!discWide) {
        // Nothing before the first data track is served.
        const auto firstTrack = std::find_if(plan.Tracks.begin(), plan.Tracks.end(),
                                             [&](const DataTrack& t) { return t.Number == first; });
        plan.Tracks.erase(plan.Tracks.begin(), firstTrack);
    }
    for (size_t i = 0; i + 1 < plan.Tracks.size();) {
        const DataTrack& track = plan.Tracks[i];
        uint64_t end = track.Start;
        for (const TrackPiece& piece : track.Pieces) end += piece.Sectors;
        if (end <= plan.Tracks[i + 1].Start) {
            ++i;
            continue;
        }
        if (!discWide) {
            plan.Tracks.erase(plan.Tracks.begin() + static_cast<std::ptrdiff_t>(i + 1));
            continue;
        }
        throw DiscError(image + ": " + trackName(plan.Tracks[i + 1]) + " begins at sector " +
                        std::to_string(plan.Tracks[i + 1].Start) + ", inside " + trackName(track));
    }
    return std::make_unique<RawTrack>(std::move(plan));
}

bool StartsWithSync(std::string_view bytes) {
    return bytes.size() >= sizeof Sync && std::memcmp(bytes.data(), Sync, sizeof Sync) == 0;
}

}  // namespace kelvar
