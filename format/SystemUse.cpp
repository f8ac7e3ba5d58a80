#include "format/SystemUse.h"

#include "format/RecordFields.h"

namespace format {
namespace {

constexpr size_t EntryHeader = 4;
constexpr uint8_t NameContinues = 1;
constexpr uint8_t NameCurrent = 2;
constexpr uint8_t NameParent = 4;

void ReadName(std::string_view data, SystemUseEntries& entries) {
    if (data.empty()) return;
    // A name is one NM entry and those its CONTINUE flag brings; an NM entry
    // after a complete name is no part of it.
    if (entries.HasName && !entries.NameOpen) return;
    const auto flags = static_cast<uint8_t>(data[0]);
    if (flags & (NameCurrent | NameParent)) return;
    entries.HasName = true;
    entries.NameOpen = (flags & NameContinues) != 0;
    const std::string_view piece = data.substr(1);
    entries.Name.append(piece.substr(0, MaxRecordedName - entries.Name.size()));
}

constexpr uint8_t LinkContinues = 1;
constexpr uint8_t ComponentContinues = 1;
constexpr uint8_t ComponentCurrent = 2;
constexpr uint8_t ComponentParent = 4;
constexpr uint8_t ComponentRoot = 8;

void AppendToLink(SystemUseEntries& entries, std::string_view text) {
    entries.LinkTarget.append(text.substr(0, MaxLinkTarget - entries.LinkTarget.size()));
}

// An SL entry: a flags byte, then component records of a flags byte, a
// length and the component's bytes. A link is one SL entry and those its
// CONTINUE flag brings; a component goes on in the next while its own
// CONTINUE flag is set.
void ReadLink(std::string_view data, SystemUseEntries& entries) {
    if (data.empty() || (entries.HasLink && !entries.LinkOpen)) return;
    entries.HasLink = true;
    entries.LinkOpen = (static_cast<uint8_t>(data[0]) & LinkContinues) != 0;
    size_t at = 1;
    while (data.size() - at >= 2) {
        const auto flags = static_cast<uint8_t>(data[at]);
        const auto length = static_cast<uint8_t>(data[at + 1]);
        if (length > data.size() - at - 2) return;
        const std::string_view content = data.substr(at + 2, length);
        at += 2 + size_t{length};
        const bool root = (flags & ComponentRoot) != 0;
        if (!entries.ComponentOpen && !entries.LinkTarget.empty() && entries.LinkTarget != "/") {
            AppendToLink(entries, "/");
        }
        if (root) {
            entries.LinkTarget.assign(1, '/');
        } else if (flags & ComponentCurrent) {
            AppendToLink(entries, ".");
        } else if (flags & ComponentParent) {
            AppendToLink(entries, "..");
        } else {
            AppendToLink(entries, content);
        }
        entries.ComponentOpen = !root && (flags & ComponentContinues) != 0;
    }
}

// The entries the walk serves, each with the least data it reads.
struct EntryReader {
    std::string_view Signature;
    size_t MinData;
    void (*Read)(std::string_view data, SystemUseEntries& entries);
};

// The block numbers and sizes are recorded both-endian; the little-endian
// copy is read.
constexpr EntryReader EntryReaders[] = {
    {"NM", 0, ReadName},
    {"CE", 24,
     [](std::string_view data, SystemUseEntries& entries) {
         entries.Next = Continuation{Le32At(data, 0), Le32At(data, 8), Le32At(data, 16)};
     }},
    {"RE", 0, [](std::string_view, SystemUseEntries& entries) { entries.Relocated = true; }},
    {"CL", 8,
     [](std::string_view data, SystemUseEntries& entries) { entries.ChildLink = Le32At(data, 0); }},
    {"PL", 8,
     [](std::string_view data, SystemUseEntries& entries) {
         entries.ParentLink = Le32At(data, 0);
     }},
    // The mode is the first field of PX, both-endian as the others.
    {"PX", 8,
     [](std::string_view data, SystemUseEntries& entries) { entries.Mode = Le32At(data, 0); }},
    {"SL", 1, ReadLink},
    {"ZF", 12,
     [](std::string_view data, SystemUseEntries& entries) {
         if (data.substr(0, 2) != "pz") return;
         entries.Zisofs = ZisofsEntry{static_cast<uint8_t>(data[2]), static_cast<uint8_t>(data[3]),
                                      Le32At(data, 4)};
     }},
};

}  // namespace

void ReadSystemUse(std::string_view area, SystemUseEntries& entries) {
    size_t at = 0;
    while (area.size() - at >= EntryHeader) {
        const std::string_view signature = area.substr(at, 2);
        const auto length = static_cast<uint8_t>(area[at + 2]);
        if (length < EntryHeader || length > area.size() - at) return;
        const std::string_view data = area.substr(at + EntryHeader, length - EntryHeader);
        at += length;
        if (signature == "ST") {
            entries.Ended = true;
            return;
        }
        for (const EntryReader& reader : EntryReaders) {
            if (signature == reader.Signature && data.size() >= reader.MinData) {
                reader.Read(data, entries);
            }
        }
    }
}

std::optional<uint8_t> SystemUseSkip(std::string_view area) {
    if (area.size() < 7 || area.substr(0, 2) != "SP" || static_cast<uint8_t>(area[2]) < 7 ||
        area.substr(4, 2) != "\xBE\xEF") {
        return std::nullopt;
    }
    return static_cast<uint8_t>(area[6]);
}

FileKind KindOfMode(uint32_t mode) {
    switch (mode & 0170000) {
        case 0:  // a writer that leaves the type out means a file
        case 0100000:
            return FileKind::Regular;
        case 0040000:
            return FileKind::Directory;
        case 0120000:
            return FileKind::SymbolicLink;
        case 0020000:
            return FileKind::CharacterDevice;
        case 0060000:
            return FileKind::BlockDevice;
        case 0010000:
            return FileKind::Fifo;
        case 0140000:
            return FileKind::Socket;
        default:
            return FileKind::Other;
    }
}

FileKind KindOf(const SystemUseEntries& entries) {
    return entries.Mode ? KindOfMode(*entries.Mode) : FileKind::Regular;
}

std::string_view SystemUseArea(std::string_view record, uint8_t skip) {
    if (record.size() <= RecordName) return {};
    const size_t nameLength = static_cast<uint8_t>(record[RecordNameLength]);
    const size_t start = RecordName + nameLength + (nameLength % 2 == 0 ? 1 : 0) + skip;
    return start < record.size() ? record.substr(start) : std::string_view();
}

}  // namespace format
