#pragma once

// The hunk map of a version 5 CHD: for each hunk, how it is kept. A CHD with
// codecs has a compressed map: a 16-byte head (the map's bytes, the offset of
// the first hunk's data, the map's CRC-16, the widths of the length, self and
// parent fields), then a bit stream, most significant bit first: a Huffman
// tree of the 16 kinds of entry (its code lengths run-length coded), the kind
// of every hunk in that code (two kinds repeat the one before for a short or
// a long run), then the fields of every hunk in turn: a compressed hunk's
// length and CRC-16, a stored hunk's CRC-16, the hunk a hunk repeats (or one
// after the last one repeated), the parent's unit it takes. The hunks' data
// lie one after the other from the first offset. The CRC-16 covers the map as
// 12 bytes a hunk (kind, length in 3 bytes, offset in 6, CRC-16). A CHD
// without codecs has 4 bytes a hunk: where its data lie in hunks from the
// start of the file, 0 for a hunk of zeros.

#include <cstdint>
#include <string>
#include <vector>

#include "reader/edge/ImageFile.h"
#include "reader/images/ChdHeader.h"

namespace kelvar {

enum class HunkKind : uint8_t {
    Codec0,  // compressed with the header's first codec
    Codec1,
    Codec2,
    Codec3,
    Stored,  // the hunk's bytes as they are
    Self,    // the same bytes as the hunk Offset
    Parent,  // taken from the parent CHD, unit Offset
    Zeros,   // nothing stored: the hunk is zeros
};

struct HunkEntry {
    uint64_t Offset = 0;  // where its bytes begin in the file; the hunk or unit it takes
    uint32_t Length = 0;  // its bytes in the file
    uint16_t Crc = 0;     // of the hunk's bytes, where HasCrc
    HunkKind Kind = HunkKind::Zeros;
    bool HasCrc = false;
};

// Reads the map of the CHD whose header is header. Throws DiscError
// "<image>: the CHD's hunk map is damaged (<why>)" when it cannot be decoded
// or its CRC does not match.
std::vector<HunkEntry> ReadChdMap(const ImageSource& file, const ChdHeader& header,
                                  const std::string& image);

}  // namespace kelvar
