/*
 * Finds the system use area of a directory record and gathers its entries into a SystemUseEntries,
 * which can be passed again for the next area so that a name left open goes on there. The skip
 * that SystemUseSkip takes from the root's record is what SystemUseArea is given for the disc's
 * records.
 */
#include "reader/disc/SystemUse.h"

#include "reader/images/ByteFields.h"

namespace kelvar {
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
    // Returning before HasName is set lets a later NM entry still begin the name.
    if (flags & (NameCurrent | NameParent)) return;
    entries.HasName = true;
    entries.NameOpen = (flags & NameContinues) != 0;
    const std::string_view piece = data.substr(1);
    // Name never grows past MaxRecordedName, so room cannot wrap; bytes beyond it are dropped.
    const size_t room = MaxRecordedName - entries.Name.size();
    entries.Name.append(piece.substr(0, room));
}

}  // namespace

void ReadSystemUse(std::string_view area, SystemUseEntries& entries) {
    size_t at = 0;
    while (area.size() - at >= EntryHeader) {
        const std::string_view signature = area.substr(at, 2);
        const auto length = static_cast<uint8_t>(area[at + 2]);
        // A length of 0 would leave at in place for ever, and any below 4 would wrap the data
        // length.
        if (length < EntryHeader || length > area.size() - at) return;
        const std::string_view data = area.substr(at + EntryHeader, length - EntryHeader);
        at += length;
        if (signature == "ST") {
            entries.Ended = true;
            return;
        }
        if (signature == "NM") {
            // An area without a CE leaves Next as it was, so code that follows the chain has to
            // clear it before each call.
            ReadName(data, entries);
        } else if (signature == "CE" && data.size() >= 24) {
            // Each of the three is recorded both-endian; the little-endian
            // copy is read.
            entries.Next = Continuation{Le32At(data, 0), Le32At(data, 8), Le32At(data, 16)};
        } else if (signature == "ZF" && data.size() >= 12 && data.substr(0, 2) == "pz") {
            entries.Zisofs = ZisofsEntry{static_cast<uint8_t>(data[2]),
                                         static_cast<uint8_t>(data[3]), Le32At(data, 4)};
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

std::string_view SystemUseArea(std::string_view record, uint8_t skip) {
    if (record.size() <= RecordName) return {};
    const size_t nameLength = static_cast<uint8_t>(record[RecordName - 1]);
    // An identifier of 12 bytes has a pad byte, so the area starts 13 + skip bytes after
    // RecordName; one of 11 has none.
    size_t start = RecordName + nameLength + (nameLength % 2 == 0 ? 1 : 0) + skip;
    if (start >= record.size()) return {};
    return record.substr(start);
}

}  // namespace kelvar
