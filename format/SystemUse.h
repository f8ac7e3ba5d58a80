#pragma once

// The system use entries of a directory record: the System Use Sharing
// Protocol (SUSP) and the Rock Ridge entries on it, as both programs need
// them: the name a file was given (NM), where a relocated directory belongs
// (CL in its place, PL in its parent record, RE on the relocated record
// itself), a file's zisofs compression (ZF), its POSIX file mode (PX) and,
// for a symbolic link, its target (SL), where the entries continue (CE), and
// the skip length of the root's SP entry.
//
// An entry is two letters, its length (4 at the least, counted from its first
// byte), a version byte and its data. Every length is checked against what
// holds it: an entry that would run past its area ends the area, and an entry
// too short for its fields is passed over. Nothing is read beyond the bytes
// given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace format {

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

    bool operator==(const ZisofsEntry&) const = default;
};

// The longest name an NM entry chain makes: more than any file system takes.
inline constexpr size_t MaxRecordedName = 1024;
// The longest target an SL entry chain makes: PATH_MAX.
inline constexpr size_t MaxLinkTarget = 4096;

// The kind of file a PX entry's mode gives (its S_IFMT bits).
enum class FileKind : uint8_t {
    Regular,
    Directory,
    SymbolicLink,
    CharacterDevice,
    BlockDevice,
    Fifo,
    Socket,
    Other,  // a type no file system has
};

// The kind of file of a POSIX mode's type bits.
FileKind KindOfMode(uint32_t mode);

// What the entries read so far say.
struct SystemUseEntries {
    std::string Name;                    // the NM pieces joined (not those of CURRENT or PARENT)
    bool HasName = false;                // an NM entry naming the file was read
    bool NameOpen = false;               // the last NM piece had CONTINUE set: more follows
    bool Relocated = false;              // RE: the directory is shown where its CL entry is
    std::optional<uint32_t> ChildLink;   // CL: the relocated directory's first block
    std::optional<uint32_t> ParentLink;  // PL: the real parent's first block
    std::optional<ZisofsEntry> Zisofs;   // ZF ("pz")
    std::optional<uint32_t> Mode;        // PX: the POSIX file mode, type bits included
    std::string LinkTarget;              // SL: the components joined, "/" between them
    bool HasLink = false;                // an SL entry was read
    bool LinkOpen = false;               // the last SL entry had CONTINUE set: more follows
    bool ComponentOpen = false;          // the last component had CONTINUE set
    std::optional<Continuation> Next;    // the area to read next (the last CE read)
    bool Ended = false;                  // ST: no entry follows
};

// Reads the entries of one area into entries, replacing Next by the area's CE
// entry when it holds one. Stops at ST (setting Ended), at an entry shorter
// than 4 bytes or one running past the area.
void ReadSystemUse(std::string_view area, SystemUseEntries& entries);

// The skip length of an SP entry at the start of area (the system use area of
// the root directory's own record): "SP", a length of 7, the bytes 0xBE 0xEF,
// then the bytes every system use area of the disc skips before its entries.
// Nothing when area does not begin with one: the disc has no Rock Ridge.
std::optional<uint8_t> SystemUseSkip(std::string_view area);

// The kind of file the entries say the record is: from its PX mode; Regular
// when there is none.
FileKind KindOf(const SystemUseEntries& entries);

// The system use area of a directory record: the bytes after its identifier
// (and the pad byte an identifier of even length has) up to the record's end,
// less skip bytes at the front; empty when there are none.
std::string_view SystemUseArea(std::string_view record, uint8_t skip);

}  // namespace format
