#pragma once

// The system use entries of a directory record (the System Use Sharing
// Protocol and the Rock Ridge entries on it), as far as the listing needs
// them: the name the file was given (NM), where a relocated directory belongs
// (CL in its place, PL in its parent record, RE on the relocated record
// itself), the real size of a zisofs file (ZF), and where the entries
// continue (CE).
//
// An entry is two letters, its length (4 at the least, counted from its first
// byte), a version byte and its data. Every length is checked against what
// holds it: an entry that would run past its area ends the area, and an entry
// too short for its fields is passed over. Nothing is read beyond the bytes
// given.

#include <cstdint>
#include <optional>
#include <string_view>

#include "catalogue/RecordFields.h"
#include "model/BrowserState.h"

namespace orblis {

// Where a continuation area lies: Length bytes from byte Offset of Block.
struct ContinuationArea {
    uint32_t Block = 0;
    uint32_t Offset = 0;
    uint32_t Length = 0;
};

// The longest name an NM entry chain makes: more than any file system takes.
inline constexpr size_t MaxRockRidgeName = 1024;

// What the entries read so far say.
struct RockRidgeEntries {
    Bytes Name;                            // the NM pieces joined (not those of CURRENT or PARENT)
    bool HasName = false;                  // an NM entry naming the file was read
    bool NameOpen = false;                 // the last NM piece had CONTINUE set: more follows
    bool Relocated = false;                // RE: the directory is shown where its CL entry is
    std::optional<uint32_t> ChildLink;     // CL: the relocated directory's first block
    std::optional<uint32_t> ParentLink;    // PL: the real parent's first block
    std::optional<uint32_t> RealSize;      // ZF ("pz"): the uncompressed size
    std::optional<ContinuationArea> Next;  // the area to read next (the last CE read)
    bool Ended = false;                    // ST: no entry follows
};

// Reads the entries of one area into entries, replacing Next by the area's CE
// entry when it holds one. Stops at ST (setting Ended), at an entry shorter
// than 4 bytes or one running past the area.
void ReadRockRidge(std::string_view area, RockRidgeEntries& entries);

// The skip length of an SP entry at the start of area (the system use area of
// the root directory's own record): "SP", a length of 7, the bytes 0xBE 0xEF,
// then the bytes every system use area of the disc skips before its entries.
// Nothing when area does not begin with one: the disc has no Rock Ridge.
std::optional<uint8_t> SystemUseSkip(std::string_view area);

// The system use area of a directory record: the bytes after its identifier
// (and the pad byte an identifier of even length has) up to the record's end,
// less skip bytes at the front; empty when there are none.
std::string_view SystemUseArea(std::string_view record, uint8_t skip);

}  // namespace orblis
