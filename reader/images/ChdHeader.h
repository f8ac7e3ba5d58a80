#pragma once

// The header of a CHD (MAME's "compressed hunks of data"): the tag MComprHD,
// then big-endian fields. Version 5, the one read here, is 124 bytes: its
// length and version, the tags of up to four codecs, the size of the data it
// holds (the logical bytes), where its hunk map and its first metadata entry
// lie, the sizes of a hunk and of a unit, the SHA-1 of the data, of the data
// and metadata, and of the parent CHD that it takes unchanged hunks from
// (zero when it stands alone). The data of a CD-ROM are frames of 2448
// bytes, the 2352 bytes of a sector and 96 of subcode, several to a hunk.
//
// A header that is not one of a version 5 CD-ROM CHD that stands alone, or
// whose fields no such file has, is refused with one line that says what the
// file is and, where there is one, the chdman command that makes a CHD of
// the kind that is read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "reader/edge/ImageFile.h"

namespace kelvar {

inline constexpr uint32_t CdSectorBytes = 2352;
inline constexpr uint32_t CdSubcodeBytes = 96;
inline constexpr uint32_t CdFrameBytes = CdSectorBytes + CdSubcodeBytes;
// More frames than the longest CD-ROM holds (99 minutes is 445,500), so that
// a header cannot ask for a map larger than one of a real disc.
inline constexpr uint64_t MaxChdFrames = 1'000'000;
// chdman makes no larger hunk.
inline constexpr uint32_t MaxHunkBytes = 1 << 20;

// The four characters of a codec's tag as one big-endian number.
constexpr uint32_t CodecTag(const char (&name)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[3]));
}

struct ChdHeader {
    std::array<uint32_t, 4> Codecs{};  // tags; 0 for none
    uint64_t LogicalBytes = 0;
    uint64_t MapOffset = 0;
    uint64_t MetaOffset = 0;
    uint32_t HunkBytes = 0;
    uint32_t HunkCount = 0;  // the logical bytes in whole hunks
    uint64_t FileBytes = 0;  // the size of the CHD file

    // A CHD without codecs keeps every hunk as it is, with a map of its own.
    bool Compressed() const { return Codecs[0] != 0; }
    uint32_t FramesPerHunk() const { return HunkBytes / CdFrameBytes; }
};

// Reads the header of the CHD file, messages beginning with image. Throws
// DiscError "<image>: <what is wrong>".
ChdHeader ReadChdHeader(const ImageSource& file, const std::string& image);

// A codec's tag as text: its four characters where they are printable, else
// the number in hexadecimal.
std::string CodecName(uint32_t tag);

// The CRC-16 (CCITT, polynomial 0x1021, starting from 0xFFFF) of size bytes
// at data, as the hunk map and the hunks' entries in it are checked with; or
// of the bytes before them, whose CRC was crc, and then them.
uint16_t Crc16(const unsigned char* data, size_t size, uint16_t crc = 0xFFFF);

}  // namespace kelvar
