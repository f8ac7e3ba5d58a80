// A cue sheet: FILE lines name the files of the disc, each followed by the
// TRACK lines of the tracks that begin in it and their INDEX lines, whose
// times (minutes, seconds and frames of 1/75 s, one frame a sector) count
// from the start of the file named last. The sectors between two index marks
// of a file belong to the track of the first of them (those before the first
// mark to the track of that mark), each of its track's size, so a file may
// hold tracks of several sector sizes. PREGAP and POSTGAP stand for sectors
// that are in no file and are left out.
//
// The disc served is the first data track from its INDEX 01 up to the first
// mark of a later track in the same file, or to the end of that file; when
// the next FILE line follows before any such mark and that file's first mark
// (if any) is of the same track, the track goes on from the start of that
// file.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "reader/ImageFile.h"
#include "reader/ImageForms.h"
#include "reader/RawTrack.h"

namespace kelvar {
namespace {

constexpr size_t SheetLimit = 1 << 20;

struct TrackMode {
    std::string_view Name;
    bool Data;
    SectorForm Form;
    uint32_t Stride;
};

constexpr std::array<TrackMode, 8> TrackModes{{
    {"AUDIO", false, SectorForm::Raw, 2352},
    {"CDG", false, SectorForm::Raw, 2448},
    {"MODE1/2048", true, SectorForm::UserData, 2048},
    {"MODE1/2352", true, SectorForm::Raw, 2352},
    {"MODE2/2336", true, SectorForm::Mode2, 2336},
    {"MODE2/2352", true, SectorForm::Raw, 2352},
    {"CDI/2336", true, SectorForm::Mode2, 2336},
    {"CDI/2352", true, SectorForm::Raw, 2352},
}};

enum class FileKind { Binary, Motorola, Audio };

struct FileType {
    std::string_view Name;
    FileKind Kind;
};

constexpr std::array<FileType, 7> FileTypes{{
    {"BINARY", FileKind::Binary},
    {"MOTOROLA", FileKind::Motorola},
    {"WAVE", FileKind::Audio},
    {"AIFF", FileKind::Audio},
    {"MP3", FileKind::Audio},
    {"FLAC", FileKind::Audio},
    {"OGG", FileKind::Audio},
}};

// Commands that say nothing about where the sectors lie.
constexpr std::array<std::string_view, 17> IgnoredCommands{
    "REM",        "CATALOG",   "CDTEXTFILE", "FLAGS",    "ISRC",      "PERFORMER",
    "SONGWRITER", "TITLE",     "ARRANGER",   "COMPOSER", "MESSAGE",   "DISC_ID",
    "GENRE",      "TOC_INFO1", "TOC_INFO2",  "UPC_EAN",  "SIZE_INFO",
};

struct SheetFile {
    std::string Name;
    const FileType* Type;
};

struct SheetTrack {
    int Number;
    const TrackMode* Mode;
    int LastIndex = -1;
    bool HasIndex1 = false;
};

// One FILE line (Track is unused) or one INDEX line, in the sheet's order.
struct Event {
    bool FileStart;
    size_t File;
    size_t Track = 0;
    int Index = 0;
    uint64_t Frame = 0;
    uint64_t Byte = 0;  // where the mark lies in its file
};

struct Sheet {
    std::vector<SheetFile> Files;
    std::vector<SheetTrack> Tracks;
    std::vector<Event> Events;
};

std::string Upper(std::string_view word) {
    std::string upper(word);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

class SheetParser {
public:
    explicit SheetParser(const std::string& path) : path_(path) {}

    Sheet Parse(std::string_view text) {
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        while (!text.empty()) {
            ++line_;
            const size_t end = std::min(text.find('\n'), text.size());
            std::string_view row = text.substr(0, end);
            text.remove_prefix(std::min(end + 1, text.size()));
            if (row.ends_with('\r')) row.remove_suffix(1);
            ParseLine(Words(row));
        }
        return std::move(sheet_);
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw DiscError(path_ + ": line " + std::to_string(line_) + ": " + what);
    }

    std::vector<std::string> Words(std::string_view row) const {
        std::vector<std::string> words;
        size_t at = 0;
        while (true) {
            while (at < row.size() && (row[at] == ' ' || row[at] == '\t')) ++at;
            if (at == row.size()) return words;
            if (row[at] == '"') {
                const size_t close = row.find('"', at + 1);
                if (close == std::string_view::npos) Fail("unterminated quoted name");
                words.emplace_back(row.substr(at + 1, close - at - 1));
                at = close + 1;
            } else {
                const size_t stop = std::min(row.find_first_of(" \t", at), row.size());
                words.emplace_back(row.substr(at, stop - at));
                at = stop;
            }
        }
    }

    // A number of one to digits decimal digits, at most limit.
    std::optional<uint64_t> Number(std::string_view word, size_t digits, uint64_t limit) const {
        if (word.empty() || word.size() > digits) return std::nullopt;
        uint64_t value = 0;
        for (const char c : word) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        if (value > limit) return std::nullopt;
        return value;
    }

    // A time mm:ss:ff as a count of frames.
    uint64_t Time(const std::string& word) const {
        const size_t first = word.find(':');
        const size_t second = first == std::string::npos ? first : word.find(':', first + 1);
        if (second != std::string::npos) {
            const auto minutes = Number(std::string_view(word).substr(0, first), 6, 999999);
            const auto seconds =
                Number(std::string_view(word).substr(first + 1, second - first - 1), 2, 59);
            const auto frames = Number(std::string_view(word).substr(second + 1), 2, 74);
            if (minutes && seconds && frames) return (*minutes * 60 + *seconds) * 75 + *frames;
        }
        Fail("bad time " + Quoted(word));
    }

    void Expect(const std::vector<std::string>& words, size_t low, size_t high) const {
        if (words.size() < low || words.size() > high) {
            Fail(words[0] + " needs " + std::to_string(low - 1) +
                 (high > low ? " or " + std::to_string(high - 1) : "") + " values");
        }
    }

    void ParseLine(const std::vector<std::string>& words) {
        if (words.empty()) return;
        const std::string command = Upper(words[0]);
        for (const std::string_view ignored : IgnoredCommands) {
            if (command == ignored) return;
        }
        if (command == "FILE") {
            Expect(words, 2, 3);
            const std::string type = words.size() == 3 ? Upper(words[2]) : "BINARY";
            const FileType* found = nullptr;
            for (const FileType& known : FileTypes) {
                if (type == known.Name) found = &known;
            }
            if (found == nullptr) Fail("unknown file type " + Quoted(words[2]));
            sheet_.Files.push_back({words[1], found});
            sheet_.Events.push_back({true, sheet_.Files.size() - 1});
        } else if (command == "TRACK") {
            Expect(words, 3, 3);
            if (sheet_.Files.empty()) Fail("TRACK before any FILE");
            const auto number = Number(words[1], 2, 99);
            if (!number || *number == 0) Fail("bad track number " + Quoted(words[1]));
            if (!sheet_.Tracks.empty() &&
                static_cast<int>(*number) <= sheet_.Tracks.back().Number) {
                Fail("track " + std::to_string(*number) + " follows track " +
                     std::to_string(sheet_.Tracks.back().Number));
            }
            const std::string mode = Upper(words[2]);
            const TrackMode* found = nullptr;
            for (const TrackMode& known : TrackModes) {
                if (mode == known.Name) found = &known;
            }
            if (found == nullptr) Fail("unknown track mode " + Quoted(words[2]));
            sheet_.Tracks.push_back({static_cast<int>(*number), found});
        } else if (command == "INDEX") {
            Expect(words, 3, 3);
            if (sheet_.Tracks.empty()) Fail("INDEX before any TRACK");
            const auto index = Number(words[1], 2, 99);
            if (!index) Fail("bad index number " + Quoted(words[1]));
            const uint64_t frame = Time(words[2]);
            SheetTrack& track = sheet_.Tracks.back();
            if (static_cast<int>(*index) <= track.LastIndex) Fail("index numbers out of order");
            if (*index > 1 && !track.HasIndex1) Fail("INDEX " + words[1] + " before INDEX 01");
            // Marks of a file only ever go forward, so the one above is the latest.
            const Event& above = sheet_.Events.back();
            if (!above.FileStart && above.Frame > frame) {
                Fail("INDEX " + words[1] + " lies before the mark above it");
            }
            track.LastIndex = static_cast<int>(*index);
            track.HasIndex1 = track.HasIndex1 || *index == 1;
            sheet_.Events.push_back({false, sheet_.Files.size() - 1, sheet_.Tracks.size() - 1,
                                     static_cast<int>(*index), frame});
        } else if (command == "PREGAP" || command == "POSTGAP") {
            Expect(words, 2, 2);
            if (sheet_.Tracks.empty()) Fail(command + " before any TRACK");
            Time(words[1]);
        } else {
            Fail("unknown command " + Quoted(words[0]));
        }
    }

    const std::string& path_;
    int line_ = 0;
    Sheet sheet_;
};

// Works out the byte in its file of every index mark.
void PlaceMarks(Sheet& sheet) {
    for (size_t i = 0; i < sheet.Events.size(); ++i) {
        Event& event = sheet.Events[i];
        if (event.FileStart) continue;
        const Event* before =
            i > 0 && !sheet.Events[i - 1].FileStart ? &sheet.Events[i - 1] : nullptr;
        if (before == nullptr) {
            event.Byte = event.Frame * sheet.Tracks[event.Track].Mode->Stride;
        } else {
            event.Byte = before->Byte +
                         (event.Frame - before->Frame) * sheet.Tracks[before->Track].Mode->Stride;
        }
    }
}

class TrackBuilder {
public:
    TrackBuilder(const std::string& path, const Sheet& sheet, size_t track)
        : path_(path), sheet_(sheet), track_(track) {
        plan_.Image = path;
        plan_.Track = sheet.Tracks[track].Number;
    }

    TrackPlan Build() {
        size_t i = 0;
        while (sheet_.Events[i].FileStart || sheet_.Events[i].Track != track_ ||
               sheet_.Events[i].Index != 1) {
            ++i;
        }
        StartPiece(sheet_.Events[i].File, sheet_.Events[i].Byte);
        for (++i; i < sheet_.Events.size(); ++i) {
            const Event& event = sheet_.Events[i];
            if (event.FileStart) {
                EndPieceAtFileEnd();
                // The start of a file belongs to the track of its first mark.
                const Event* next = i + 1 < sheet_.Events.size() ? &sheet_.Events[i + 1] : nullptr;
                if (next != nullptr && !next->FileStart && next->Track != track_) break;
                StartPiece(event.File, 0);
            } else if (event.Track != track_) {
                EndPiece(event.Byte);
                break;
            }
        }
        if (open_) EndPieceAtFileEnd();
        return std::move(plan_);
    }

private:
    void StartPiece(size_t file, uint64_t byte) {
        const SheetFile& named = sheet_.Files[file];
        const TrackMode& mode = *sheet_.Tracks[track_].Mode;
        const std::string subject =
            "track " + std::to_string(plan_.Track) + " file " + Quoted(named.Name);
        if (named.Type->Kind == FileKind::Audio) {
            throw DiscError(path_ + ": " + subject + " is " + std::string(named.Type->Name) +
                            ", which holds no " + std::string(mode.Name) + " sectors");
        }
        if (LeavesTheFolder(named.Name)) {
            throw DiscError(path_ + ": " + subject + " lies outside the sheet's folder");
        }
        const auto found = FindBeside(path_, named.Name);
        if (!found) throw DiscError(path_ + ": " + subject + " not found");
        plan_.Files.emplace_back(*found, named.Name, path_);
        TrackPiece piece;
        piece.File = plan_.Files.size() - 1;
        piece.Offset = byte;
        piece.Layout = {mode.Form, mode.Stride, named.Type->Kind == FileKind::Motorola};
        plan_.Pieces.push_back(piece);
        open_ = true;
    }

    void EndPiece(uint64_t byte) {
        TrackPiece& piece = plan_.Pieces.back();
        piece.Sectors = (byte - piece.Offset) / piece.Layout.Stride;
        open_ = false;
    }

    void EndPieceAtFileEnd() {
        if (!open_) return;
        TrackPiece& piece = plan_.Pieces.back();
        piece.Sectors =
            SectorsToEnd(path_, plan_.Files[piece.File], piece.Offset, piece.Layout.Stride);
        open_ = false;
    }

    const std::string& path_;
    const Sheet& sheet_;
    size_t track_;
    TrackPlan plan_;
    bool open_ = false;
};

}  // namespace

std::unique_ptr<Disc> OpenCueSheet(const std::string& path) {
    const std::string text = ReadDescriptor(path, "cue sheet", SheetLimit);
    Sheet sheet = SheetParser(path).Parse(text);
    if (sheet.Tracks.empty()) throw DiscError(path + ": no TRACK lines");
    for (const SheetTrack& track : sheet.Tracks) {
        if (!track.HasIndex1) {
            throw DiscError(path + ": track " + std::to_string(track.Number) + " has no INDEX 01");
        }
    }
    size_t data = 0;
    while (data < sheet.Tracks.size() && !sheet.Tracks[data].Mode->Data) ++data;
    if (data == sheet.Tracks.size()) throw DiscError(path + ": no data track");
    PlaceMarks(sheet);
    return MakeRawTrack(TrackBuilder(path, sheet, data).Build());
}

}  // namespace kelvar
