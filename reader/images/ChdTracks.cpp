/*
 * Walks the CHD's chain of metadata entries and turns what describes its tracks into a list giving
 * each track's place both in the CHD and on the disc. Read gathers the entries, FromText and
 * FromTable bring the text and binary forms into one common Described, and Lay then runs through
 * those in track order with two running totals, frames stored and disc addresses. Lay needs a
 * non-empty list sorted and numbered from 1, which Read checks before the call. Metadata that
 * break a rule end in a DiscError, so no partial list is returned.
 */
#include "reader/images/ChdTracks.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string_view>

#include "reader/images/ByteFields.h"
#include "reader/images/Disc.h"

namespace kelvar {
namespace {

constexpr uint32_t TrackText2 = CodecTag("CHT2");
constexpr uint32_t TrackText = CodecTag("CHTR");
constexpr uint32_t TrackTable = CodecTag("CHCD");
constexpr std::array<uint32_t, 2> GdRomTags{CodecTag("CHGT"), CodecTag("CHGD")};
// Tag (4 bytes), flags and length together (4), offset of the next entry (8); the data follow
// directly.
constexpr size_t EntryHeadBytes = 16;
// A track's text, or the table of 99 tracks, is far shorter.
constexpr uint32_t MaxTrackEntryBytes = 4096;
// Bounds both the work and the size of the set of visited offsets when a damaged chain runs on
// without repeating.
constexpr size_t MaxEntries = 4096;
constexpr int MaxTracks = 99;
constexpr uint64_t TrackPadding = 4;

// One row serves both forms: a CHCD table picks it by position, a text entry by Name. Changing the
// order would change what the numbers of a table mean.
struct TrackType {
    std::string_view Name;
    bool Data;
    SectorForm Form;
};

// In the order of their numbers in a CHCD table.
constexpr std::array<TrackType, 8> TrackTypes{{
    {"MODE1", true, SectorForm::UserData},
    {"MODE1_RAW", true, SectorForm::Raw},
    {"MODE2", true, SectorForm::Mode2},
    {"MODE2_FORM1", true, SectorForm::UserData},
    // 2324 bytes of form 2 each, never a block of 2048.
    {"MODE2_FORM2", false, SectorForm::Raw},
    {"MODE2_FORM_MIX", true, SectorForm::Mode2},
    {"MODE2_RAW", true, SectorForm::Raw},
    {"AUDIO", false, SectorForm::Raw},
}};

// A track as its metadata state it, before anything is placed. Pregap is part of Frames only when
// PregapKept is set; a table gives no pregap or postgap, so those stay 0.
struct Described {
    int Number = 0;
    std::string Type;
    uint64_t Frames = 0;
    uint64_t Pregap = 0;
    bool PregapKept = false;
    uint64_t Postgap = 0;
    std::optional<uint64_t> Padding;  // given by a CHCD table
};

// Holds references only, so the file, header and image name must outlive it; ReadChdTracks uses it
// within one expression.
class TrackReader {
public:
    TrackReader(const ImageSource& file, const ChdHeader& header, const std::string& image)
        : file_(file), header_(header), image_(image) {}

    std::vector<ChdTrack> Read() {
        std::vector<Described> texts2, texts, table;
        std::set<uint64_t> seen;
        // An offset of 0 ends the chain, so a header whose MetaOffset is 0 has no entries and is
        // refused further down as having no track metadata.
        for (uint64_t at = header_.MetaOffset; at != 0;) {
            if (!seen.insert(at).second) Fail("its metadata go round in a loop");
            if (seen.size() > MaxEntries) Fail("it has more than 4096 metadata entries");
            const std::string head = file_.ReadAt(at, EntryHeadBytes);
            if (head.size() < EntryHeadBytes) Fail("an entry lies past the end of the file");
            const ByteFields fields(head, image_, "a metadata entry of the CHD");
            const uint32_t tag = fields.Be32(0);
            // The top byte holds the flags and is masked off: 0x01000040 is a length of 0x40, 64
            // bytes.
            const uint32_t length = fields.Be32(4) & 0xFFFFFF;
            const uint64_t next = fields.Be64(8);
            if (std::find(GdRomTags.begin(), GdRomTags.end(), tag) != GdRomTags.end()) {
                throw DiscError(image_ + ": a GD-ROM CHD, which is not read");
            }
            // Entries with other tags are stepped over without reading their data, so their length
            // is not checked either.
            if (tag == TrackText2 || tag == TrackText || tag == TrackTable) {
                if (length > MaxTrackEntryBytes) Fail("a track entry is too long");
                const std::string data = file_.ReadAt(at + EntryHeadBytes, length);
                if (data.size() != length) Fail("a track entry lies past the end of the file");
                if (tag == TrackTable) {
                    // A text entry adds one track, but a table describes them all, so a later
                    // table replaces an earlier one.
                    table = FromTable(data);
                } else {
                    (tag == TrackText2 ? texts2 : texts)
                        .push_back(FromText(data, tag == TrackText2));
                }
            }
            at = next;
        }
        // Just one form is used, CHT2 before CHTR before CHCD, since mixing them could list the
        // same track twice.
        std::vector<Described> described = !texts2.empty()  ? std::move(texts2)
                                           : !texts.empty() ? std::move(texts)
                                                            : std::move(table);
        if (described.empty()) {
            throw DiscError(image_ + ": a CHD without CD-ROM track metadata, which is not read");
        }
        std::sort(described.begin(), described.end(),
                  [](const Described& a, const Described& b) { return a.Number < b.Number; });
        // Once sorted, track i must have number i + 1, which catches gaps and duplicates alike: 1,
        // 1, 2 fails at the second entry.
        for (size_t i = 0; i < described.size(); ++i) {
            if (described[i].Number != static_cast<int>(i) + 1) {
                Fail("its tracks are not numbered 1 to " + std::to_string(described.size()));
            }
        }
        return Lay(described);
    }

private:
    [[noreturn]] void Fail(const std::string& why) const {
        throw DiscError(image_ + ": the CHD's track metadata are damaged (" + why + ")");
    }

    // A number of up to 9 digits.
    uint64_t Number(std::string_view value, std::string_view key) const {
        // Nine digits at most keep the value to 999,999,999, so the sums made of it later cannot
        // overflow 64 bits.
        if (value.empty() || value.size() > 9 ||
            value.find_first_not_of("0123456789") != std::string_view::npos) {
            Fail(std::string(key) + " is not a number");
        }
        uint64_t number = 0;
        for (const char c : value) number = number * 10 + static_cast<uint64_t>(c - '0');
        return number;
    }

    // Splits the text at spaces into KEY:value words. Words without a colon and unknown keys are
    // skipped, and a repeated key keeps its last value. PREGAP, PGTYPE and POSTGAP count only when
    // second is set, for a CHT2 entry.
    Described FromText(std::string_view text, bool second) const {
        text = text.substr(0, text.find('\0'));
        Described track;
        bool number = false, type = false, frames = false;
        while (!text.empty()) {
            const size_t end = std::min(text.find(' '), text.size());
            const std::string_view word = text.substr(0, end);
            text.remove_prefix(std::min(end + 1, text.size()));
            const size_t colon = word.find(':');
            if (colon == std::string_view::npos) continue;
            const std::string_view key = word.substr(0, colon);
            const std::string_view value = word.substr(colon + 1);
            if (key == "TRACK") {
                // Anything above 1000 becomes 1000, which still fails the range check below.
                track.Number = static_cast<int>(std::min<uint64_t>(Number(value, key), 1000));
                number = true;
            } else if (key == "TYPE") {
                // Copied into a string, because value points into the entry's data, which Read
                // drops before the tracks are laid out.
                track.Type = value;
                type = true;
            } else if (key == "FRAMES") {
                track.Frames = Number(value, key);
                frames = true;
            } else if (second && key == "PREGAP") {
                track.Pregap = Number(value, key);
            } else if (second && key == "PGTYPE") {
                track.PregapKept = value.starts_with('V');
            } else if (second && key == "POSTGAP") {
                track.Postgap = Number(value, key);
            }
        }
        if (!number || !type || !frames) Fail("a track entry lacks TRACK, TYPE or FRAMES");
        if (track.Number < 1 || track.Number > MaxTracks) Fail("a track number is not 1 to 99");
        return track;
    }

    std::vector<Described> FromTable(std::string_view data) const {
        const ByteFields fields(data, image_, "the CHD's track table");
        // Written in the byte order of the machine that made it: the count
        // of tracks tells which.
        bool little = false;
        // Two tracks written little-endian are the bytes 02 00 00 00, which read big-endian as
        // 33,554,432; being over 99, that shows the other order. A count of 0 reads the same both
        // ways and gives an empty list.
        uint32_t count = fields.Be32(0);
        if (count > MaxTracks) {
            little = true;
            count = fields.Le32(0);
        }
        if (count > MaxTracks) Fail("the track table counts more than 99 tracks");
        const auto word = [&](uint64_t at) { return little ? fields.Le32(at) : fields.Be32(at); };
        std::vector<Described> tracks;
        for (uint32_t i = 0; i < count; ++i) {
            // Six 32-bit fields make 24 bytes a track, after the 4-byte count; frames are the
            // fifth field and padding the sixth.
            const uint64_t at = 4 + uint64_t{i} * 24;
            Described track;
            track.Number = static_cast<int>(i) + 1;
            const uint32_t type = word(at);
            if (type >= TrackTypes.size())
                Fail("track " + std::to_string(i + 1) + " has type " + std::to_string(type));
            track.Type = TrackTypes[type].Name;
            track.Frames = word(at + 16);
            track.Padding = word(at + 20);
            tracks.push_back(track);
        }
        return tracks;
    }

    // With track 1 of 1649 frames and track 2 with a PREGAP of 150 not kept, track 2 gets
    // FirstFrame 1652 (1649 and 3 of padding) and DiscStart 1799 (1649 + 150). Padding moves only
    // the frame total, and gaps that are not kept move only the address.
    std::vector<ChdTrack> Lay(const std::vector<Described>& described) const {
        std::vector<ChdTrack> tracks;
        uint64_t frame = 0;
        uint64_t address = 0;
        for (const Described& d : described) {
            const auto type = std::find_if(TrackTypes.begin(), TrackTypes.end(),
                                           [&](const TrackType& t) { return t.Name == d.Type; });
            if (type == TrackTypes.end()) {
                Fail("track " + std::to_string(d.Number) + " has the unknown type " +
                     Quoted(d.Type));
            }
            const uint64_t kept = d.PregapKept ? d.Pregap : 0;
            if (kept > d.Frames)
                Fail("track " + std::to_string(d.Number) + " has a pregap longer than itself");
            ChdTrack track;
            track.Number = d.Number;
            track.Type = d.Type;
            track.Data = type->Data;
            track.Form = type->Form;
            track.Frames = d.Frames;
            track.KeptPregap = kept;
            track.FirstFrame = frame;
            // Only the part of the pregap outside Frames is added here; a kept one is already
            // counted in Frames below, and adding it twice would shift every later track.
            address += d.Pregap - kept;
            track.DiscStart = address + kept;
            address += d.Frames + d.Postgap;
            // The outer remainder turns 4 into 0 for a track that is already a multiple: 1649
            // frames get 3, 1648 get none.
            const uint64_t padding =
                d.Padding ? *d.Padding : (TrackPadding - d.Frames % TrackPadding) % TrackPadding;
            frame += d.Frames + padding;
            // Tested after each track, so the totals stay small enough that the next track's
            // values cannot wrap them.
            if (frame > MaxChdFrames || address > MaxChdFrames)
                Fail("its tracks hold more frames than a CD-ROM");
            tracks.push_back(std::move(track));
        }
        if (frame > header_.LogicalBytes / CdFrameBytes) {
            Fail("its tracks take " + std::to_string(frame) + " frames but the CHD holds " +
                 std::to_string(header_.LogicalBytes / CdFrameBytes));
        }
        // Track 1 begins at address 0 after its pregap.
        const uint64_t origin = tracks.front().DiscStart;
        // No subtraction goes below zero: a kept pregap is never longer than its track, so no
        // later track starts before track 1 does.
        for (ChdTrack& track : tracks) track.DiscStart -= origin;
        return tracks;
    }

    const ImageSource& file_;
    const ChdHeader& header_;
    const std::string& image_;
};

}  // namespace

std::vector<ChdTrack> ReadChdTracks(const ImageSource& file, const ChdHeader& header,
                                    const std::string& image) {
    return TrackReader(file, header, image).Read();
}

}  // namespace kelvar
