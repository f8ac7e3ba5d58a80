#pragma once

// The system use entries of a directory record (the System Use Sharing
// Protocol and the Rock Ridge entries on it), as far as the reader needs them:
// the name a file was given (NM), its zisofs compression (ZF), where its
// entries continue (CE), and the skip length of the root's SP entry.
//
// An entry is two letters, its length (4 at the least, counted from its first
// byte), a version and its data. Every length is checked against what holds
// it: an entry that would run past its area ends the area, and a field that
// would lie past its entry is not read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvar {

// Where a continuation area lies: Length bytes from byte Offset of Block.
struct Continuation {
    uint32_t Block = 0;
    uint32_t Offset = 0;
    uint32_t Length = 0;
};

// A ZF entry of the zisofs form ("pz"): the file's data is its compressed form.
struct ZisofsEntry {
    uint8_t HeaderWords = 0;  // the header's size in 4-byte words
    uint8_t BlockLog = 0;     // log2 of the uncompressed block size
    uint32_t RealSize = 0;    // the size of the uncompressed file
};

// The longest name an NM entry chain makes: more than any file system takes.
inline constexpr size_t MaxRecordedName = 1024;

// What the entries read so far say.
struct SystemUseEntries {
    std::string Name;       // the NM pieces joined, without the CURRENT and PARENT ones
    bool HasName = false;   // an NM entry was read
    bool NameOpen = false;  // the last NM piece had CONTINUE set: more follows
    std::optional<ZisofsEntry> Zisofs;
    std::optional<Continuation> Next;  // the area to read next (the last CE read)
    bool Ended = false;                // an ST entry ends the entries
};

// Reads the entries of one area into entries, replacing Next by the area's CE
// entry when it holds one. Stops at an ST entry (setting Ended), at an entry
// shorter than 4 bytes or running past the area.
void ReadSystemUse(std::string_view area, SystemUseEntries& entries);

// The skip length of an SP entry at the start of area (the system use area of
// the root directory's own record): "SP", length 7, the bytes 0xBE 0xEF, then
// the number of bytes every system use area of the disc skips before its
// entries. Nothing when area does not begin with one.
std::optional<uint8_t> SystemUseSkip(std::string_view area);

// The system use area of a directory record: the bytes after its identifier
// (and the pad byte an identifier of even length has), up to its length
// byte, less skip bytes at the front. Empty when there are none.
std::string_view SystemUseArea(std::string_view record, uint8_t skip);

}  // namespace kelvar
