// A Nero image (.nrg): the sectors of the disc first, then chunks that
// describe them, then a footer that points at the first chunk: "NERO" and a
// 32-bit offset in the last 8 bytes (the old form), or "NER5" and a 64-bit
// offset in the last 12 (the new form). All numbers are big-endian. A chunk
// is a 4-byte name, a 32-bit length and that many bytes; "END!" ends them.
//
// Each session has its chunks: CUES or CUEX (its cue points, not needed
// here), and for a disc written at once DAOI (32-bit offsets) or DAOX
// (64-bit): 22 bytes of header whose last two are the first and last track
// number, then per track 12 bytes of ISRC, the sector size (16 bits), the
// mode code (8 bits), three bytes unused, and the offsets in the image of the
// track's pregap, its start (index 1) and its end. A disc written track at
// once has ETNF (20 bytes a track: 32-bit offset and length, mode code in the
// low byte of a 32-bit field, start address) or ETN2 (32 bytes: 64-bit
// offset and length, then the same).
//
// Each session has its DAO or ETN chunk (and its SINF). Every track whose
// mode code is a data mode is served at its start address (an ETN entry's,
// or the cue point of its index 1 in the CUES or CUEX chunk before its DAO
// chunk), with the descriptors of the first data track of the last session
// that holds one where that is a later one. On a disc of one data session
// the first data track, in the order of the chunks, is served even where no
// cue point places it, and then alone.

#include <optional>
#include <string_view>
#include <vector>

#include "reader/edge/ImageFile.h"
#include "reader/images/ByteFields.h"
#include "reader/images/ImageForms.h"
#include "reader/images/RawTrack.h"

namespace kelvar {
namespace {

constexpr uint64_t ChunkLimit = 4 << 20;
constexpr int MaxChunks = 10000;
constexpr uint64_t DaoHeaderSize = 22;

struct ModeCode {
    uint8_t Code;
    bool Data;
    SectorForm Form;
    uint32_t Stride;
};

constexpr ModeCode ModeCodes[] = {
    {0x00, true, SectorForm::UserData, 2048},  // mode 1, user data only
    {0x02, true, SectorForm::UserData, 2048},  // mode 2 form 1, user data only
    {0x03, true, SectorForm::Mode2, 2336},     // mode 2 after sync and header
    {0x05, true, SectorForm::Raw, 2352},       // mode 1, whole sector
    {0x06, true, SectorForm::Raw, 2352},       // mode 2, whole sector
    {0x07, false, SectorForm::Raw, 2352},      // audio
    {0x0F, true, SectorForm::Raw, 2448},       // mode 1, whole sector and subchannel
    {0x10, false, SectorForm::Raw, 2448},      // audio and subchannel
    {0x11, true, SectorForm::Raw, 2448},       // mode 2, whole sector and subchannel
};

class NrgReader {
public:
    NrgReader(const std::string& path, const ImageFile& file) : path_(path), file_(file) {}

    TrackPlan Plan() {
        ReadChunks();
        const ByteFields chunks(bytes_, path_, "descriptor");
        uint64_t at = 0;
        size_t session = 0;
        std::optional<ByteFields> cues;
        bool cuesWide = false;
        for (int count = 0; at + 8 <= chunks.Size(); ++count) {
            if (count == MaxChunks)
                throw chunks.Error("holds more than " + std::to_string(MaxChunks) + " chunks");
            const std::string_view id = chunks.Slice(at, 4);
            const uint64_t length = chunks.Be32(at + 4);
            const ByteFields data(
                chunks.Slice(at + 8, length), path_,
                "chunk " + std::string(id) + " at byte " + std::to_string(base_ + at));
            if (id == "END!") break;
            if (id == "CUES" || id == "CUEX") {
                cues.emplace(data);
                cuesWide = id == "CUEX";
            }
            if (id == "DAOI" || id == "DAOX") {
                FromDao(data, id == "DAOX", session++, cues ? &*cues : nullptr, cuesWide);
            }
            if (id == "ETNF" || id == "ETN2") FromEtn(data, id == "ETN2", session++);
            at += 8 + length;
        }

        std::vector<const Found*> data;
        for (const Found& track : found_) {
            if (track.Data) data.push_back(&track);
        }
        if (data.empty()) throw DiscError(path_ + ": no data track");

        TrackPlan plan;
        plan.Image = path_;
        plan.Files.push_back(std::make_unique<ImageFile>(path_, path_));
        const size_t lastSession = data.back()->Session;
        // On a disc of one data session the first data track is served as it
        // always was, and the later ones where the cue points place them.
        const bool placed = lastSession > 0 || data.front()->Start;
        for (const Found* track : data) {
            if (!track->Start && lastSession > 0) {
                throw DiscError(path_ + ": no cue point gives where track " +
                                std::to_string(track->Number) + " begins");
            }
            if (track != data.front() && (!placed || !track->Start)) continue;
            plan.Tracks.push_back({track->Number, track->Start.value_or(0), {track->Piece}});
            if (lastSession > 0 && !plan.LastSession && track->Session == lastSession) {
                plan.LastSession = *track->Start;
            }
        }
        for (const Found& track : found_) {
            if (!placed || !track.Start) continue;
            plan.Marks.push_back(
                {track.Number, *track.Start, *track.Start + track.Piece.Sectors, !track.Data});
        }
        return plan;
    }

private:
    // Finds the footer and reads the chunks it points at into bytes_.
    void ReadChunks() {
        const uint64_t size = file_.Size();
        uint64_t footer = 0;
        if (size >= 12 && file_.ReadAt(size - 12, 4) == "NER5") {
            footer = size - 12;
            base_ = ByteFields(file_.ReadAt(size - 8, 8), path_, "footer").Be64(0);
        } else if (size >= 8 && file_.ReadAt(size - 8, 4) == "NERO") {
            footer = size - 8;
            base_ = ByteFields(file_.ReadAt(size - 4, 4), path_, "footer").Be32(0);
        } else {
            throw DiscError(path_ + ": no Nero footer (NERO or NER5) at its end");
        }
        if (base_ > footer) {
            throw DiscError(path_ + ": the footer points at byte " + std::to_string(base_) +
                            ", past the chunks that end at " + std::to_string(footer));
        }
        if (footer - base_ > ChunkLimit) {
            throw DiscError(path_ + ": the chunks take more than " + std::to_string(ChunkLimit) +
                            " bytes");
        }
        bytes_ = file_.ReadAt(base_, static_cast<size_t>(footer - base_));
    }

    const ModeCode& Mode(const ByteFields& data, uint8_t code) const {
        for (const ModeCode& mode : ModeCodes) {
            if (mode.Code == code) return mode;
        }
        throw data.Error("gives track " + std::to_string(track_) + " the unknown mode code " +
                         std::to_string(code));
    }

    // The piece of the track that lies from start to end of the image.
    TrackPiece Piece(const ByteFields& data, const ModeCode& mode, uint64_t start,
                     uint64_t end) const {
        const std::string track = "track " + std::to_string(track_);
        if (end < start || (end - start) % mode.Stride != 0) {
            throw data.Error("gives " + track + " bytes " + std::to_string(start) + " to " +
                             std::to_string(end) + ", not whole sectors of " +
                             std::to_string(mode.Stride) + " bytes");
        }
        if (end > base_) {
            throw data.Error("places " + track + " past the start of the chunks at " +
                             std::to_string(base_));
        }
        TrackPiece piece;
        piece.Offset = start;
        piece.Sectors = (end - start) / mode.Stride;
        piece.Layout = {mode.Form, mode.Stride, false};
        return piece;
    }

    // The data tracks of a DAOI or DAOX chunk, placed by the cue points of
    // the chunk before it.
    void FromDao(const ByteFields& data, bool wide, size_t session, const ByteFields* cues,
                 bool cuesWide) {
        const uint64_t entry = wide ? 42 : 30;
        if (data.Size() < DaoHeaderSize) throw data.Error("is shorter than its header");
        const uint8_t first = data.U8(20);
        const uint64_t tracks = (data.Size() - DaoHeaderSize) / entry;
        for (uint64_t i = 0; i < tracks; ++i) {
            const uint64_t at = DaoHeaderSize + i * entry;
            track_ = first + static_cast<int>(i);
            const ModeCode& mode = Mode(data, data.U8(at + 14));
            const uint64_t start = wide ? data.Be64(at + 26) : data.Be32(at + 22);
            const uint64_t end = wide ? data.Be64(at + 34) : data.Be32(at + 26);
            const std::optional<uint64_t> address =
                cues ? CuePoint(*cues, cuesWide, track_) : std::nullopt;
            if (!mode.Data) {
                AddAudio(mode, start, end, address, session);
                continue;
            }
            const uint32_t size = data.Be16(at + 12);
            if (size != mode.Stride) {
                throw data.Error("gives track " + std::to_string(track_) + " sectors of " +
                                 std::to_string(size) + " bytes but a mode of " +
                                 std::to_string(mode.Stride));
            }
            found_.push_back({track_, Piece(data, mode, start, end), address, session, true});
        }
    }

    // Where a cue chunk puts index 1 of track number: the cue points are 8
    // bytes each, the track and index numbers in BCD at bytes 1 and 2, then
    // the address (CUEX: a 32-bit LBA at byte 4; CUES: minutes, seconds and
    // frames at bytes 5 to 7, counting the 150 sectors before LBA 0).
    static std::optional<uint64_t> CuePoint(const ByteFields& cues, bool wide, int number) {
        const auto bcd = static_cast<uint8_t>(number / 10 << 4 | number % 10);
        for (uint64_t at = 0; at + 8 <= cues.Size(); at += 8) {
            if (cues.U8(at + 1) != bcd || cues.U8(at + 2) != 1) continue;
            const int64_t lba = wide ? static_cast<int32_t>(cues.Be32(at + 4))
                                     : (int64_t{cues.U8(at + 5)} * 60 + cues.U8(at + 6)) * 75 +
                                           cues.U8(at + 7) - 150;
            if (lba < 0) return std::nullopt;
            return static_cast<uint64_t>(lba);
        }
        return std::nullopt;
    }

    // The data tracks of an ETNF or ETN2 chunk, each with its start address.
    void FromEtn(const ByteFields& data, bool wide, size_t session) {
        const uint64_t entry = wide ? 32 : 20;
        for (uint64_t at = 0; at + entry <= data.Size(); at += entry) {
            ++etnTracks_;
            track_ = etnTracks_;
            const uint64_t start = wide ? data.Be64(at) : data.Be32(at);
            const uint64_t length = wide ? data.Be64(at + 8) : data.Be32(at + 4);
            const ModeCode& mode = Mode(data, data.U8(at + (wide ? 19 : 11)));
            const uint64_t address = data.Be32(at + (wide ? 20 : 12));
            if (!mode.Data) {
                if (length <= UINT64_MAX - start) {
                    AddAudio(mode, start, start + length, address, session);
                }
                continue;
            }
            if (length > UINT64_MAX - start) throw data.Error("gives a track past any image");
            found_.push_back(
                {track_, Piece(data, mode, start, start + length), address, session, true});
        }
    }

    // An audio track of the chunks, for the marks alone: its sectors are not
    // checked as a data track's are.
    void AddAudio(const ModeCode& mode, uint64_t start, uint64_t end,
                  std::optional<uint64_t> address, size_t session) {
        TrackPiece piece;
        piece.Sectors = end > start ? (end - start) / mode.Stride : 0;
        found_.push_back({track_, piece, address, session, false});
    }

    // A track found in the chunks.
    struct Found {
        int Number;
        TrackPiece Piece;
        std::optional<uint64_t> Start;  // its start address, where the chunks give it
        size_t Session;                 // counted from 0, one for each DAO or ETN chunk
        bool Data;
    };

    const std::string& path_;
    const ImageFile& file_;
    std::string bytes_;
    uint64_t base_ = 0;  // where the chunks begin in the image
    int track_ = 1;
    int etnTracks_ = 0;
    std::vector<Found> found_;
};

}  // namespace

std::unique_ptr<Disc> OpenNero(const std::string& path) {
    TrackPlan plan;
    {
        const ImageFile file(path, path);
        plan = NrgReader(path, file).Plan();
    }
    return MakeRawTrack(std::move(plan));
}

}  // namespace kelvar
