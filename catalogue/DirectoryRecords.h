#pragma once

// Decoding of the dump file: the volume descriptor dump that OpenDisc reads and
// the ISO 9660 directory records of a directory dump, walked into the rows of
// the EntryTable.

#include <cstdint>
#include <string_view>

#include "catalogue/Program.h"

namespace orblis {

inline constexpr const char* DumpFileName = "orblis$.dat";

// The volume descriptor dump: 4096 disc bytes from block 16, byte 40 (the
// primary volume descriptor's volume identifier) on.
inline constexpr int64_t VolumeDumpStart = 32808;
inline constexpr int64_t VolumeDumpLength = 4096;
inline constexpr int VolumeLabelBytes = 32;

// The VolumeLabel of the dump's first bytes (at most 32 are looked at): the
// bytes before the first NUL, all of them when there is none. A Shift-JIS
// double-byte character counts as one and is never split: a lead byte whose
// second byte is missing (past the 32) or NUL is left out.
Bytes VolumeLabelOf(std::string_view firstBytes);

// Where the root directory lies, as the volume descriptor dump tells.
struct RootLocation {
    uint32_t Extent = 0;  // first logical block
    int32_t Blocks = 0;   // length in 2048-byte blocks
};

// From the primary volume descriptor's own root directory record (dump offset
// 116) when it is there: a length byte of at least 34 and the directory flag;
// Blocks is its data length rounded up to whole blocks. Else, from the fixed
// positions of block 18 (dump offsets 4058, unsigned 32-bit, and 4062, signed
// 16-bit), where a disc whose type-L path table starts at block 18 has the
// root's extent and the parent number 1. dump holds VolumeDumpLength bytes.
RootLocation RootLocationOf(const unsigned char* dump);

// Walks the first dirLength bytes of the dump file into rows EntryCount + 1
// on, adding to FileCount and FileBytes (a file in several extents is a row
// per extent, with EntryMoreExtents on all but its last, and counts as one
// file). Records past row 4096 are left out but counted: returns the number
// of records the walk found, kept or not. Expects EntryCount, FileCount and
// FileBytes set to 0 by the caller. Draws nothing.
int64_t DecodeDirectory(Program& program, int64_t dirLength);

// The 17-character EntryStamp text of the six date bytes at stamp[0..5].
Bytes StampText(const unsigned char stamp[6]);

}  // namespace orblis
