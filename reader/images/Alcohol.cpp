// An Alcohol image: a binary descriptor (.mds, little-endian) and the sectors
// in the .mdf file it names. The descriptor's header gives the medium type
// (byte 0x12), the number of sessions (0x14) and where the session blocks
// lie (0x50). Each session block of 24 bytes gives the count of its track
// blocks (byte 10) and where they lie (20). Each track block of 80 bytes
// gives the track mode (byte 0, its low four bits), the subchannel mode (1:
// 0x08 when 96 subchannel bytes follow each sector), the TOC point (4: a
// track number 1 to 99, else a lead-in entry), where its extra block lies
// (12: the pregap and the length in sectors), the sector size with any
// subchannel bytes (16), the byte of the file where the track begins (40, 64
// bits), and the count and place of its file blocks (48, 52). A file block of
// 16 bytes points at the file's name (byte 0) and says whether the name is
// in 16-bit characters (4); the name "*.mdf" means the descriptor's own name
// with that extension.
//
// The track block gives the track's start address too (byte 36). Every track
// whose mode is not audio is served at its start address, with the
// descriptors of the first data track of the last session that holds one
// where that is a later one.

#include <string_view>
#include <utility>
#include <vector>

#include "format/Utf8.h"
#include "reader/edge/ImageFile.h"
#include "reader/images/ByteFields.h"
#include "reader/images/ImageForms.h"
#include "reader/images/RawTrack.h"

namespace kelvar {
namespace {

constexpr size_t DescriptorLimit = 4 << 20;
constexpr std::string_view Signature = "MEDIA DESCRIPTOR";
constexpr uint64_t SessionBlockSize = 24;
constexpr uint64_t TrackBlockSize = 80;
constexpr uint64_t FileBlockSize = 16;
constexpr uint16_t MaxSessions = 99;
constexpr uint32_t MaxFiles = 1000;
constexpr uint64_t MaxNameBytes = 4096;
constexpr uint8_t SubchannelInterleaved = 0x08;

bool IsDvd(uint16_t medium) { return medium == 0x10 || medium == 0x12; }

// Modes 1 and 9 of the low four bits are audio; every other is data.
bool IsAudio(uint8_t mode) { return (mode & 0x07) == 0x01; }

// The name of a file block: 8-bit characters or UTF-16LE, ending in a zero.
std::string FileName(const ByteFields& mds, uint64_t offset, bool wide) {
    std::string name;
    const uint64_t unit = wide ? 2 : 1;
    for (uint64_t at = offset;; at += unit) {
        if (at - offset >= MaxNameBytes) throw mds.Error("holds a file name that does not end");
        uint32_t code = wide ? mds.Le16(at) : mds.U8(at);
        if (code == 0) return name;
        if (wide && code >= 0xD800 && code < 0xDC00) {
            const uint32_t low = mds.Le16(at + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        if (wide) {
            format::AppendUtf8(name, code);
        } else {
            name += static_cast<char>(code);
        }
    }
}

class MdsReader {
public:
    MdsReader(const std::string& path, const std::string& bytes)
        : path_(path), mds_(bytes, path, "descriptor") {}

    TrackPlan Plan() {
        if (mds_.Size() < Signature.size() || mds_.Slice(0, Signature.size()) != Signature) {
            throw DiscError(path_ + ": not an Alcohol descriptor (no MEDIA DESCRIPTOR signature)");
        }
        const uint8_t version = mds_.U8(0x10);
        if (version != 1) {
            throw DiscError(path_ + ": descriptors of version " + std::to_string(version) +
                            " (encrypted or of a later Alcohol) are not read");
        }
        medium_ = mds_.Le16(0x12);
        const uint16_t sessions = mds_.Le16(0x14);
        if (sessions > MaxSessions) {
            throw mds_.Error("claims " + std::to_string(sessions) + " sessions");
        }
        const uint64_t sessionBlocks = mds_.Le32(0x50);
        // The track blocks of the data tracks, with the session of each.
        std::vector<std::pair<uint16_t, uint64_t>> data;
        TrackPlan plan;
        for (uint16_t s = 0; s < sessions; ++s) {
            const uint64_t session = sessionBlocks + s * SessionBlockSize;
            const uint8_t blocks = mds_.U8(session + 10);
            const uint64_t trackBlocks = mds_.Le32(session + 20);
            for (uint8_t t = 0; t < blocks; ++t) {
                const uint64_t block = trackBlocks + t * TrackBlockSize;
                const uint8_t point = mds_.U8(block + 4);
                if (point < 1 || point > 99) continue;
                if (!IsAudio(mds_.U8(block))) data.emplace_back(s, block);
                MarkTrack(block, plan);
            }
        }
        if (data.empty()) throw DiscError(path_ + ": no data track");
        plan.Image = path_;
        const uint16_t lastSession = data.back().first;
        for (const auto& [session, block] : data) {
            // On a disc of one data session the first data track is served
            // as it always was; a later one that cannot be read is left out.
            try {
                plan.Tracks.push_back(TrackOf(block, plan));
            } catch (const DiscError&) {
                if (lastSession > 0 || block == data.front().second) throw;
                continue;
            }
            if (lastSession > 0 && !plan.LastSession && session == lastSession) {
                plan.LastSession = plan.Tracks.back().Start;
            }
        }
        return plan;
    }

private:
    // The track of the track block at block among the plan's marks: its
    // start address and, on a CD, its length from the extra block.
    void MarkTrack(uint64_t block, TrackPlan& plan) const {
        const auto start = static_cast<int32_t>(mds_.Le32(block + 36));
        if (start < 0) return;
        TrackMark mark{mds_.U8(block + 4), static_cast<uint64_t>(start), std::nullopt,
                       IsAudio(mds_.U8(block))};
        if (const uint64_t extra = mds_.Le32(block + 12); extra != 0 && !IsDvd(medium_)) {
            mark.End = mark.Start + mds_.Le32(extra + 4);
        }
        plan.Marks.push_back(mark);
    }

    // The data track of the track block at block, with its start address;
    // its files go into plan.
    DataTrack TrackOf(uint64_t block, TrackPlan& plan) {
        DataTrack served;
        served.Number = mds_.U8(block + 4);
        const std::string track = "track " + std::to_string(served.Number);
        const auto start = static_cast<int32_t>(mds_.Le32(block + 36));
        if (start < 0) {
            throw mds_.Error("gives " + track + " the start address " + std::to_string(start));
        }
        served.Start = static_cast<uint64_t>(start);

        const uint8_t subchannel = mds_.U8(block + 1);
        if (subchannel != 0 && subchannel != SubchannelInterleaved) {
            throw mds_.Error("gives " + track + " the unknown subchannel mode " +
                             std::to_string(subchannel));
        }
        const uint32_t stride = mds_.Le16(block + 16);
        const uint32_t mainSize = stride - (subchannel == SubchannelInterleaved ? 96 : 0);
        SectorLayout layout{SectorForm::Raw, stride, false};
        if (mainSize == 2048) {
            layout.Form = SectorForm::UserData;
        } else if (mainSize == 2336) {
            layout.Form = SectorForm::Mode2;
        } else if (mainSize != 2352) {
            throw mds_.Error("gives " + track + " the sector size " + std::to_string(stride));
        }

        uint64_t remaining = 0;
        const bool dvd = IsDvd(medium_);
        if (!dvd) {
            const uint64_t extra = mds_.Le32(block + 12);
            if (extra == 0) throw mds_.Error("gives " + track + " no length");
            remaining = mds_.Le32(extra + 4);
        }

        const uint32_t files = mds_.Le32(block + 48);
        if (files == 0 || files > MaxFiles) {
            throw mds_.Error("gives " + track + " " + std::to_string(files) + " files");
        }
        const uint64_t fileBlocks = mds_.Le32(block + 52);
        for (uint32_t j = 0; j < files; ++j) {
            const uint64_t fileBlock = fileBlocks + j * FileBlockSize;
            std::string name = FileName(mds_, mds_.Le32(fileBlock), mds_.Le32(fileBlock + 4) != 0);
            if (name.starts_with("*.")) {
                name = WithExtension(path_.substr(path_.rfind('/') + 1), name.substr(1));
            }
            const std::string subject = track + " file " + Quoted(name);
            if (LeavesTheFolder(name)) {
                throw DiscError(path_ + ": " + subject + " lies outside the descriptor's folder");
            }
            const auto found = FindBeside(path_, name);
            if (!found) throw DiscError(path_ + ": " + subject + " not found");
            plan.Files.push_back(std::make_unique<ImageFile>(*found, name, path_));

            TrackPiece piece;
            piece.File = plan.Files.size() - 1;
            // A track split over several files goes on at the start of each.
            piece.Offset = j == 0 ? mds_.Le64(block + 40) : 0;
            piece.Layout = layout;
            const bool last = j + 1 == files;
            if (dvd) {
                piece.Sectors = SectorsToEnd(path_, *plan.Files.back(), piece.Offset, stride);
            } else if (last) {
                piece.Sectors = remaining;
            } else {
                piece.Sectors = std::min(
                    remaining, SectorsToEnd(path_, *plan.Files.back(), piece.Offset, stride));
            }
            remaining -= dvd ? 0 : piece.Sectors;
            served.Pieces.push_back(piece);
        }
        return served;
    }

    const std::string& path_;
    ByteFields mds_;
    uint16_t medium_ = 0;
};

}  // namespace

std::unique_ptr<Disc> OpenAlcohol(const std::string& path) {
    const std::string bytes = ReadDescriptor(path, "descriptor", DescriptorLimit);
    return MakeRawTrack(MdsReader(path, bytes).Plan());
}

}  // namespace kelvar
