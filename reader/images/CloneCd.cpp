// A CloneCD image: the descriptor (.ccd) is an INI text whose [Entry n]
// sections copy the disc's table of contents (a Point of 1 to 99 is a track,
// with its Control bits, bit 2 set for data, and its start address PLBA;
// Point 0xA2 is the lead-out of a session), and whose [TRACK n] sections give
// each track's INDEX lines. The .img beside it holds every sector of the disc
// from address 0 on, 2352 bytes each; a .sub of subchannel data may lie
// beside it too and is not needed.
//
// Each Entry names its session (Session=, 1 when missing). A data track lasts
// from its start up to the next track's INDEX 0 (or its start where the
// descriptor gives no INDEX 0) in the same session, the lead-out of its
// session, or the end of the .img. Every data track is served at its own
// address, with the descriptors of the first data track of the last session
// that holds one where that is a later one (a CD-Extra: its audio session,
// then the data).

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "format/Escaping.h"
#include "format/Text.h"
#include "reader/edge/ImageFile.h"
#include "reader/images/ImageForms.h"
#include "reader/images/RawTrack.h"

namespace kelvar {
namespace {

constexpr size_t DescriptorLimit = 1 << 20;
constexpr uint32_t SectorSize = 2352;
constexpr int LeadOut = 0xA2;
constexpr unsigned DataControl = 0x04;
// Addresses beyond any disc (a CD holds well under a million sectors).
constexpr int64_t AddressLimit = 100'000'000;

using Section = std::map<std::string, std::string>;

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// A section's name as messages show it: in its brackets, every byte that is
// no printable character (and the backslash) written as \xNN.
std::string SectionName(std::string_view name) {
    return '[' + format::EscapedText(name, "\\") + ']';
}

// The sections of the descriptor by name in upper case, their keys in upper
// case too.
std::map<std::string, Section> ParseIni(const std::string& path, std::string_view text) {
    std::map<std::string, Section> sections;
    Section* current = nullptr;
    int line = 0;
    while (!text.empty()) {
        ++line;
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view row = Trim(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (row.empty() || row.front() == ';') continue;
        if (row.front() == '[' && row.back() == ']') {
            current = &sections[format::AsciiUpper(Trim(row.substr(1, row.size() - 2)))];
            continue;
        }
        const size_t equals = row.find('=');
        if (equals == std::string_view::npos || current == nullptr) {
            throw DiscError(path + ": line " + std::to_string(line) + ": " + Quoted(row) +
                            " is neither a [section] nor a key=value line of one");
        }
        (*current)[format::AsciiUpper(Trim(row.substr(0, equals)))] =
            std::string(Trim(row.substr(equals + 1)));
    }
    return sections;
}

class Descriptor {
public:
    Descriptor(const std::string& path, std::map<std::string, Section> sections)
        : path_(path), sections_(std::move(sections)) {}

    // The value of key in section as a number (decimal, or hexadecimal after
    // 0x), or nothing when the key is missing.
    std::optional<int64_t> Number(const std::string& section, const Section& values,
                                  const std::string& key) const {
        const auto found = values.find(key);
        if (found == values.end()) return std::nullopt;
        std::string_view text = found->second;
        const bool negative = text.starts_with('-');
        if (negative) text.remove_prefix(1);
        int base = 10;
        if (text.starts_with("0x") || text.starts_with("0X")) {
            base = 16;
            text.remove_prefix(2);
        }
        int64_t value = 0;
        bool good = !text.empty() && text.size() <= 9;
        for (size_t i = 0; good && i < text.size(); ++i) {
            const char c = text[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : 99;
            good = digit < base;
            value = value * base + digit;
        }
        if (!good || value > AddressLimit) {
            throw DiscError(path_ + ": " + SectionName(section) + " " + key +
                            " has the bad value " + Quoted(found->second));
        }
        return negative ? -value : value;
    }

    // Where the entry's point begins: PLBA, or else PMin:PSec:PFrame less
    // the 150 sectors of the first pregap.
    int64_t Start(const std::string& name, const Section& entry) const {
        if (const auto lba = Number(name, entry, "PLBA")) return *lba;
        const auto minutes = Number(name, entry, "PMIN");
        const auto seconds = Number(name, entry, "PSEC");
        const auto frames = Number(name, entry, "PFRAME");
        if (!minutes || !seconds || !frames) {
            throw DiscError(path_ + ": " + SectionName(name) + " gives no PLBA");
        }
        return (*minutes * 60 + *seconds) * 75 + *frames - 150;
    }

    struct Entry {
        int64_t Point;
        int64_t Control;
        int64_t Session;
        int64_t Start;
    };

    // The table of contents: tracks by number, lead-outs by session.
    void ReadEntries(std::map<int64_t, Entry>& tracks, std::map<int64_t, int64_t>& leadOuts) const {
        for (const auto& [name, entry] : sections_) {
            if (!name.starts_with("ENTRY ")) continue;
            const auto point = Number(name, entry, "POINT");
            const auto control = Number(name, entry, "CONTROL");
            if (!point || !control) {
                throw DiscError(path_ + ": " + SectionName(name) + " needs a Point and a Control");
            }
            const int64_t session = Number(name, entry, "SESSION").value_or(1);
            if (*point >= 1 && *point <= 99) {
                tracks[*point] = {*point, *control, session, Start(name, entry)};
            } else if (*point == LeadOut) {
                leadOuts[session] = Start(name, entry);
            }
        }
    }

    // The INDEX 0 of track number, when its [TRACK] section gives one.
    std::optional<int64_t> IndexZero(int64_t number) const {
        const std::string name = "TRACK " + std::to_string(number);
        const auto found = sections_.find(name);
        if (found == sections_.end()) return std::nullopt;
        return Number(name, found->second, "INDEX 0");
    }

    bool Scrambled() const {
        const auto disc = sections_.find("DISC");
        if (disc == sections_.end()) return false;
        return Number("Disc", disc->second, "DATATRACKSSCRAMBLED").value_or(0) != 0;
    }

private:
    const std::string& path_;
    std::map<std::string, Section> sections_;
};

}  // namespace

namespace {

using Tracks = std::map<int64_t, Descriptor::Entry>;

// Where the track at it ends: the next track's INDEX 0 (or start) in the
// same session, or the lead-out of its session; nothing when the descriptor
// gives neither.
std::optional<int64_t> TrackEnd(const Descriptor& descriptor, const Tracks& tracks,
                                const std::map<int64_t, int64_t>& leadOuts,
                                Tracks::const_iterator it) {
    const Descriptor::Entry& track = it->second;
    if (const auto next = std::next(it);
        next != tracks.end() && next->second.Session == track.Session) {
        int64_t end = next->second.Start;
        if (const auto zero = descriptor.IndexZero(next->first); zero && *zero >= track.Start) {
            end = std::min(end, *zero);
        }
        return end;
    }
    if (const auto leadOut = leadOuts.find(track.Session); leadOut != leadOuts.end()) {
        return leadOut->second;
    }
    return std::nullopt;
}

// The data track at data as the .img holds it.
DataTrack TrackAt(const std::string& path, const Descriptor& descriptor, const Tracks& tracks,
                  const std::map<int64_t, int64_t>& leadOuts, Tracks::const_iterator data,
                  const ImageSource& image) {
    const Descriptor::Entry& track = data->second;
    if (track.Start < 0) {
        throw DiscError(path + ": track " + std::to_string(track.Point) +
                        " starts at the bad address " + std::to_string(track.Start));
    }
    const std::optional<int64_t> end = TrackEnd(descriptor, tracks, leadOuts, data);
    if (end && *end < track.Start) {
        throw DiscError(path + ": track " + std::to_string(track.Point) + " ends at " +
                        std::to_string(*end) + ", before it starts at " +
                        std::to_string(track.Start));
    }
    TrackPiece piece;
    piece.Offset = static_cast<uint64_t>(track.Start) * SectorSize;
    piece.Layout = {SectorForm::Raw, SectorSize, false};
    piece.Sectors = end ? static_cast<uint64_t>(*end - track.Start)
                        : SectorsToEnd(path, image, piece.Offset, SectorSize);
    return {static_cast<int>(track.Point), static_cast<uint64_t>(track.Start), {piece}};
}

}  // namespace

std::unique_ptr<Disc> OpenCloneCd(const std::string& path) {
    const Descriptor descriptor(
        path, ParseIni(path, ReadDescriptor(path, "CloneCD descriptor", DescriptorLimit)));
    if (descriptor.Scrambled()) throw DiscError(path + ": the data tracks are scrambled");
    Tracks tracks;
    std::map<int64_t, int64_t> leadOuts;
    descriptor.ReadEntries(tracks, leadOuts);
    if (tracks.empty()) throw DiscError(path + ": no track entries");
    std::vector<Tracks::const_iterator> data;
    int64_t firstSession = tracks.begin()->second.Session;
    for (auto it = tracks.cbegin(); it != tracks.cend(); ++it) {
        firstSession = std::min(firstSession, it->second.Session);
        if ((it->second.Control & DataControl) != 0) data.push_back(it);
    }
    if (data.empty()) throw DiscError(path + ": no data track");
    int64_t lastSession = firstSession;
    for (const auto& it : data) lastSession = std::max(lastSession, it->second.Session);

    const std::string imageName = WithExtension(path.substr(path.rfind('/') + 1), ".img");
    const auto found = FindBeside(path, imageName);
    if (!found) throw DiscError(path + ": image file " + Quoted(imageName) + " not found");
    TrackPlan plan;
    plan.Image = path;
    plan.Files.push_back(std::make_unique<ImageFile>(*found, imageName, path));
    const bool laterSession = lastSession != firstSession;
    for (const auto& it : data) {
        // On a disc of one data session the first data track is served as it
        // always was; a later one that cannot be read is left out.
        try {
            plan.Tracks.push_back(
                TrackAt(path, descriptor, tracks, leadOuts, it, *plan.Files.front()));
        } catch (const DiscError&) {
            if (laterSession || it == data.front()) throw;
            continue;
        }
        if (laterSession && !plan.LastSession && it->second.Session == lastSession) {
            plan.LastSession = plan.Tracks.back().Start;
        }
    }
    for (auto it = tracks.cbegin(); it != tracks.cend(); ++it) {
        if (it->second.Start < 0) continue;
        const auto end = TrackEnd(descriptor, tracks, leadOuts, it);
        plan.Marks.push_back({static_cast<int>(it->first), static_cast<uint64_t>(it->second.Start),
                              end && *end >= 0 ? std::optional<uint64_t>(*end) : std::nullopt,
                              (it->second.Control & DataControl) == 0});
    }
    return MakeRawTrack(std::move(plan));
}

}  // namespace kelvar
