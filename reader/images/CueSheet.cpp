// A cue sheet: FILE lines name the files of the disc, each followed by the
// TRACK lines of the tracks that begin in it and their INDEX lines, whose
// times (minutes, seconds and frames of 1/75 s, one frame a sector) count
// from the start of the file named last. The sectors between two index marks
// of a file belong to the track of the first of them (those before the first
// mark to the track of that mark), each of its track's size, so a file may
// hold tracks of several sector sizes. PREGAP and POSTGAP stand for sectors
// that are in no file and are left out. "REM SESSION nn" puts the tracks
// after it into session nn; "REM LEAD-OUT mm:ss:ff" marks where the session's
// lead-out begins in the current file.
//
// A data track is served from its INDEX 01 up to the first mark of a later
// track in the same file, or to the end of that file; when the next FILE line
// follows before any such mark and that file's first mark (if any) is of the
// same track, the track goes on from the start of that file. Every data
// track is served at its disc address (RawTrack.h), and every track is
// marked there: the sheet's files follow one another on the disc with the
// PREGAP and POSTGAP sectors between them, track 1's INDEX 01 at address 0,
// and the first track of a new session begins (INDEX 01) 11,400 sectors
// (lead-out, lead-in and pregap) after the end of the session before (its REM
// LEAD-OUT, else the first mark of the new session), unless its place in the
// files is later still. Where the sectors of a file cannot be counted (an MP3
// or other compressed audio file) the tracks from it on are not placed: an
// error when a later session needs them, else the disc is served as far as
// it is placed (its first data track at least).

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "format/Text.h"
#include "reader/edge/ImageFile.h"
#include "reader/images/ImageForms.h"
#include "reader/images/RawTrack.h"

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
    int Session = 1;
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
    // Sectors in no file that come before it: the POSTGAP of the track
    // before, and the PREGAP of its own track.
    uint64_t Postgap = 0;
    uint64_t Pregap = 0;
};

// A REM LEAD-OUT line: at Frame of the file named last, after the first
// After events.
struct LeadOut {
    size_t After;
    uint64_t Frame;
};

struct Sheet {
    std::vector<SheetFile> Files;
    std::vector<SheetTrack> Tracks;
    std::vector<Event> Events;
    std::vector<LeadOut> LeadOuts;
};

// Sectors between the end of a session's last track and the INDEX 01 of the
// next session's first track: its lead-out, the next lead-in, the pregap.
constexpr uint64_t SessionGap = 6750 + 4500 + 150;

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
    std::optional<uint64_t> TimeIn(const std::string& word) const {
        const size_t first = word.find(':');
        const size_t second = first == std::string::npos ? first : word.find(':', first + 1);
        if (second != std::string::npos) {
            const auto minutes = Number(std::string_view(word).substr(0, first), 6, 999999);
            const auto seconds =
                Number(std::string_view(word).substr(first + 1, second - first - 1), 2, 59);
            const auto frames = Number(std::string_view(word).substr(second + 1), 2, 74);
            if (minutes && seconds && frames) return (*minutes * 60 + *seconds) * 75 + *frames;
        }
        return std::nullopt;
    }

    uint64_t Time(const std::string& word) const {
        if (const auto frames = TimeIn(word)) return *frames;
        Fail("bad time " + Quoted(word));
    }

    // The comments that say where sessions begin and end; any other is
    // a comment only.
    void ParseRemark(const std::vector<std::string>& words) {
        if (words.size() < 3) return;
        const std::string what = format::AsciiUpper(words[1]);
        if (what == "SESSION") {
            if (const auto number = Number(words[2], 2, 99)) session_ = static_cast<int>(*number);
        } else if (what == "LEAD-OUT" && !sheet_.Files.empty()) {
            if (const auto frame = TimeIn(words[2])) {
                sheet_.LeadOuts.push_back({sheet_.Events.size(), *frame});
            }
        }
    }

    void PushEvent(Event event) {
        event.Postgap = std::exchange(postgap_, 0);
        event.Pregap = std::exchange(pregap_, 0);
        sheet_.Events.push_back(event);
    }

    void Expect(const std::vector<std::string>& words, size_t low, size_t high) const {
        if (words.size() < low || words.size() > high) {
            Fail(words[0] + " needs " + std::to_string(low - 1) +
                 (high > low ? " or " + std::to_string(high - 1) : "") + " values");
        }
    }

    using WordList = std::vector<std::string>;

    void ParseFile(const WordList& words) {
        Expect(words, 2, 3);
        const std::string type = words.size() == 3 ? format::AsciiUpper(words[2]) : "BINARY";
        const FileType* found = nullptr;
        for (const FileType& known : FileTypes) {
            if (type == known.Name) found = &known;
        }
        if (found == nullptr) Fail("unknown file type " + Quoted(words[2]));
        sheet_.Files.push_back({words[1], found});
        PushEvent({true, sheet_.Files.size() - 1});
        lastFrame_.reset();
    }

    void ParseTrack(const WordList& words) {
        Expect(words, 3, 3);
        if (sheet_.Files.empty()) Fail("TRACK before any FILE");
        const auto number = Number(words[1], 2, 99);
        if (!number || *number == 0) Fail("bad track number " + Quoted(words[1]));
        if (!sheet_.Tracks.empty() && static_cast<int>(*number) <= sheet_.Tracks.back().Number) {
            Fail("track " + std::to_string(*number) + " follows track " +
                 std::to_string(sheet_.Tracks.back().Number));
        }
        const std::string mode = format::AsciiUpper(words[2]);
        const TrackMode* found = nullptr;
        for (const TrackMode& known : TrackModes) {
            if (mode == known.Name) found = &known;
        }
        if (found == nullptr) Fail("unknown track mode " + Quoted(words[2]));
        sheet_.Tracks.push_back({static_cast<int>(*number), found, session_});
    }

    void ParseIndex(const WordList& words) {
        Expect(words, 3, 3);
        if (sheet_.Tracks.empty()) Fail("INDEX before any TRACK");
        const auto index = Number(words[1], 2, 99);
        if (!index) Fail("bad index number " + Quoted(words[1]));
        const uint64_t frame = Time(words[2]);
        SheetTrack& track = sheet_.Tracks.back();
        if (static_cast<int>(*index) <= track.LastIndex) Fail("index numbers out of order");
        if (*index > 1 && !track.HasIndex1) Fail("INDEX " + words[1] + " before INDEX 01");
        // Marks of a file only ever go forward, so the one above is the latest.
        if (lastFrame_ && *lastFrame_ > frame) {
            Fail("INDEX " + words[1] + " lies before the mark above it");
        }
        lastFrame_ = frame;
        track.LastIndex = static_cast<int>(*index);
        track.HasIndex1 = track.HasIndex1 || *index == 1;
        PushEvent({false, sheet_.Files.size() - 1, sheet_.Tracks.size() - 1,
                   static_cast<int>(*index), frame});
    }

    // PREGAP and POSTGAP: sectors of the track that no file holds.
    void ParseGap(const WordList& words, uint64_t& gap) {
        Expect(words, 2, 2);
        if (sheet_.Tracks.empty()) Fail(format::AsciiUpper(words[0]) + " before any TRACK");
        gap += Time(words[1]);
    }
    void ParsePregap(const WordList& words) { ParseGap(words, pregap_); }
    void ParsePostgap(const WordList& words) { ParseGap(words, postgap_); }

    struct Command {
        std::string_view Name;
        void (SheetParser::*Parse)(const WordList& words);
    };

    // The commands of a sheet and what each does; the ones that say nothing
    // about where the data lies are passed over.
    static constexpr Command Commands[] = {
        {"REM", &SheetParser::ParseRemark},    {"FILE", &SheetParser::ParseFile},
        {"TRACK", &SheetParser::ParseTrack},   {"INDEX", &SheetParser::ParseIndex},
        {"PREGAP", &SheetParser::ParsePregap}, {"POSTGAP", &SheetParser::ParsePostgap},
    };

    void ParseLine(const WordList& words) {
        if (words.empty()) return;
        const std::string command = format::AsciiUpper(words[0]);
        for (const Command& known : Commands) {
            if (command == known.Name) return (this->*known.Parse)(words);
        }
        for (const std::string_view ignored : IgnoredCommands) {
            if (command == ignored) return;
        }
        Fail("unknown command " + Quoted(words[0]));
    }

    const std::string& path_;
    int line_ = 0;
    int session_ = 1;
    std::optional<uint64_t> lastFrame_;  // of the last mark of the file named last
    uint64_t pregap_ = 0;                // PREGAP and POSTGAP sectors not yet placed
    uint64_t postgap_ = 0;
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

// Where the file named lies beside the sheet at path; subject names it in
// errors.
std::string Find(const std::string& path, const SheetFile& named, const std::string& subject) {
    if (LeavesTheFolder(named.Name)) {
        throw DiscError(path + ": " + subject + " lies outside the sheet's folder");
    }
    const auto found = FindBeside(path, named.Name);
    if (!found) throw DiscError(path + ": " + subject + " not found");
    return *found;
}

// The track's pieces, their files added to the plan.
class TrackBuilder {
public:
    TrackBuilder(const std::string& path, const Sheet& sheet, size_t track, TrackPlan& plan)
        : path_(path), sheet_(sheet), track_(track), plan_(plan) {
        built_.Number = sheet.Tracks[track].Number;
    }

    DataTrack Build() {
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
        return std::move(built_);
    }

private:
    void StartPiece(size_t file, uint64_t byte) {
        const SheetFile& named = sheet_.Files[file];
        const TrackMode& mode = *sheet_.Tracks[track_].Mode;
        const std::string subject =
            "track " + std::to_string(built_.Number) + " file " + Quoted(named.Name);
        if (named.Type->Kind == FileKind::Audio) {
            throw DiscError(path_ + ": " + subject + " is " + std::string(named.Type->Name) +
                            ", which holds no " + std::string(mode.Name) + " sectors");
        }
        plan_.Files.push_back(
            std::make_unique<ImageFile>(Find(path_, named, subject), named.Name, path_));
        TrackPiece piece;
        piece.File = plan_.Files.size() - 1;
        piece.Offset = byte;
        piece.Layout = {mode.Form, mode.Stride, named.Type->Kind == FileKind::Motorola};
        built_.Pieces.push_back(piece);
        open_ = true;
    }

    void EndPiece(uint64_t byte) {
        TrackPiece& piece = built_.Pieces.back();
        piece.Sectors = (byte - piece.Offset) / piece.Layout.Stride;
        open_ = false;
    }

    void EndPieceAtFileEnd() {
        if (!open_) return;
        TrackPiece& piece = built_.Pieces.back();
        piece.Sectors =
            SectorsToEnd(path_, *plan_.Files[piece.File], piece.Offset, piece.Layout.Stride);
        open_ = false;
    }

    const std::string& path_;
    const Sheet& sheet_;
    size_t track_;
    TrackPlan& plan_;
    DataTrack built_;
    bool open_ = false;
};

// The size of the data of a WAVE file: its "data" chunk's; nothing when the
// file holds no such chunk.
std::optional<uint64_t> WaveDataSize(const std::string& found, const std::string& subject,
                                     const std::string& path) {
    const ImageFile file(found, subject, path);
    if (file.ReadAt(0, 4) != "RIFF" || file.ReadAt(8, 4) != "WAVE") return std::nullopt;
    for (uint64_t at = 12; at + 8 <= file.Size();) {
        const std::string header = file.ReadAt(at, 8);
        uint64_t size = 0;
        for (int i = 7; i >= 4; --i) size = size << 8 | static_cast<unsigned char>(header[i]);
        if (header.starts_with("data")) return std::min(size, file.Size() - at - 8);
        at += 8 + size + size % 2;
    }
    return std::nullopt;
}

// The sectors the sheet's file number holds: up to its last mark by the
// sheet, then what the rest of the file holds in sectors of that mark's
// track (of the track before, in a file without marks).
uint64_t FileSectors(const std::string& path, const Sheet& sheet, size_t number) {
    const Event* last = nullptr;
    const Event* before = nullptr;
    for (const Event& event : sheet.Events) {
        if (event.FileStart || event.File > number) continue;
        (event.File == number ? last : before) = &event;
    }
    const Event* mark = last != nullptr ? last : before;
    const SheetTrack* track = mark != nullptr ? &sheet.Tracks[mark->Track] : nullptr;
    const SheetFile& file = sheet.Files[number];
    const std::string subject =
        "track " + std::to_string(track ? track->Number : 1) + " file " + Quoted(file.Name);
    const std::string found = Find(path, file, subject);
    uint64_t size = 0;
    if (file.Type->Kind == FileKind::Audio) {
        const auto data =
            file.Type->Name == "WAVE" ? WaveDataSize(found, file.Name, path) : std::nullopt;
        if (!data) {
            throw DiscError(path + ": " + subject + " is " + std::string(file.Type->Name) +
                            ", whose sectors are not counted, so where the later session "
                            "begins is not known");
        }
        size = *data;
    } else {
        size = ImageFile(found, file.Name, path).Size();
    }
    const uint64_t stride = track ? track->Mode->Stride : 2352;
    if (last == nullptr) return size / stride;
    return last->Frame + (size > last->Byte ? (size - last->Byte) / stride : 0);
}

// Where a track lies on the disc: the address of its INDEX 01, and where its
// sectors end (the first sector of the next track's marks, or the lead-out of
// its session), where they are known.
struct Placed {
    std::optional<uint64_t> Start;
    std::optional<uint64_t> End;
};

// GCC 12 takes leadOut's value, read only while it holds one, for one that may
// be unset: its known false warning on std::optional (GCC bug 80635), silenced
// for this function alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Every track placed on the disc, counted as a drive would report it: the
// files one after the other, PREGAP and POSTGAP sectors between them, and the
// gap between sessions. With strict, a file whose sectors cannot be counted
// (a compressed audio file) is an error; otherwise the tracks from it on are
// left unplaced.
std::vector<Placed> PlaceTracks(const std::string& path, const Sheet& sheet, bool strict) {
    std::vector<std::optional<int64_t>> address(sheet.Tracks.size());
    std::vector<std::optional<int64_t>> end(sheet.Tracks.size());
    std::vector<bool> begun(sheet.Tracks.size(), false);
    int64_t base = 0;  // where the current file begins, less the sectors in no file
    int64_t gap = 0;   // the sectors in no file so far
    std::optional<size_t> file;
    std::optional<size_t> current;            // the track of the last mark
    std::optional<int64_t> leadOut;           // of the current session, where the sheet gives it
    std::optional<int64_t> endOfLastSession;  // until the INDEX 01 of the session's first track
    int session = sheet.Tracks.front().Session;
    size_t leadOuts = 0;
    const auto countFile = [&](size_t number) {
        try {
            base += static_cast<int64_t>(FileSectors(path, sheet, number));
            return true;
        } catch (const DiscError&) {
            if (strict) throw;
            return false;
        }
    };
    bool counted = true;
    for (size_t i = 0; i < sheet.Events.size(); ++i) {
        for (; leadOuts < sheet.LeadOuts.size() && sheet.LeadOuts[leadOuts].After <= i;
             ++leadOuts) {
            leadOut = base + static_cast<int64_t>(sheet.LeadOuts[leadOuts].Frame) + gap;
        }
        const Event& event = sheet.Events[i];
        const int64_t before = base + static_cast<int64_t>(event.Frame) + gap;
        gap += static_cast<int64_t>(event.Postgap + event.Pregap);
        if (event.FileStart) {
            if (file && !(counted = countFile(*file))) break;
            file = event.File;
            continue;
        }
        int64_t at = base + static_cast<int64_t>(event.Frame) + gap;
        if (current && *current != event.Track && !end[*current]) end[*current] = before;
        current = event.Track;
        const SheetTrack& track = sheet.Tracks[event.Track];
        if (!begun[event.Track]) {
            begun[event.Track] = true;
            if (track.Session != session) {
                session = track.Session;
                endOfLastSession = leadOut ? *leadOut : at - static_cast<int64_t>(event.Pregap);
                if (event.Track > 0 && leadOut) end[event.Track - 1] = *leadOut;
                leadOut.reset();
            }
        }
        if (event.Index != 1) continue;
        if (endOfLastSession) {
            const int64_t first = *endOfLastSession + static_cast<int64_t>(SessionGap);
            if (at < first) {
                gap += first - at;
                at = first;
            }
            endOfLastSession.reset();
        }
        address[event.Track] = at;
    }
    // The last track ends with its file.
    if (counted && current && !end[*current] && file && countFile(*file))
        end[*current] = base + gap;
    std::vector<Placed> placed(sheet.Tracks.size());
    if (!address.front()) return placed;
    const auto fromFirst = [&](int64_t at) {
        return static_cast<uint64_t>(std::max<int64_t>(at - *address.front(), 0));
    };
    for (size_t t = 0; t < sheet.Tracks.size(); ++t) {
        if (address[t]) placed[t].Start = fromFirst(*address[t]);
        if (end[t]) placed[t].End = fromFirst(*end[t]);
    }
    return placed;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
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
    std::vector<size_t> data;
    for (size_t t = 0; t < sheet.Tracks.size(); ++t) {
        if (sheet.Tracks[t].Mode->Data) data.push_back(t);
    }
    if (data.empty()) throw DiscError(path + ": no data track");
    PlaceMarks(sheet);
    TrackPlan plan;
    plan.Image = path;
    const int lastSession = sheet.Tracks[data.back()].Session;
    const bool laterSession = lastSession != sheet.Tracks.front().Session;
    const std::vector<Placed> placed = PlaceTracks(path, sheet, laterSession);
    for (const size_t t : data) {
        const bool first = t == data.front();
        // On a disc of one data session the first data track is served as it
        // always was; a later one that cannot be placed or read is left out.
        if (!laterSession && !first && !placed[t].Start) continue;
        try {
            plan.Tracks.push_back(TrackBuilder(path, sheet, t, plan).Build());
        } catch (const DiscError&) {
            if (laterSession || first) throw;
            continue;
        }
        plan.Tracks.back().Start = placed[t].Start.value_or(0);
        if (laterSession && !plan.LastSession && sheet.Tracks[t].Session == lastSession) {
            plan.LastSession = placed[t].Start;
        }
    }
    for (size_t t = 0; t < sheet.Tracks.size(); ++t) {
        if (!placed[t].Start) continue;
        plan.Marks.push_back(
            {sheet.Tracks[t].Number, *placed[t].Start, placed[t].End, !sheet.Tracks[t].Mode->Data});
    }
    return MakeRawTrack(std::move(plan));
}

}  // namespace kelvar
