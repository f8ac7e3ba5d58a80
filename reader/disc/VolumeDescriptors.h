#pragma once

// The volume descriptors of a disc, from block 16 on: ISO 9660 descriptors
// ("CD001" at byte 1, their type at byte 0: 1 the primary volume descriptor,
// 2 a supplementary one, 255 the set terminator) and the volume recognition
// sequence of UDF ("BEA01", "NSR02" or "NSR03", "TEA01"; "BOOT2" and "CDW02"
// may stand in it too).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "reader/images/Disc.h"

namespace kelvar {

inline constexpr uint64_t FirstDescriptorBlock = 16;

// The bytes of one 2048-byte block, fewer or none where the disc has no more
// of it or cannot be read there.
using BlockReader = std::function<std::string(uint64_t block)>;

struct DescriptorSet {
    uint64_t Blocks = 0;   // descriptors read in a row, the terminator included
    bool Primary = false;  // a primary volume descriptor among them
    bool Udf = false;      // a UDF NSR descriptor among them
    // Where the first primary volume descriptor lies, and the first
    // supplementary one of Joliet (an escape sequence %/@, %/C or %/E at byte
    // 88, which names UCS-2 of level 1, 2 or 3).
    std::optional<uint64_t> PrimaryBlock;
    std::optional<uint64_t> JolietBlock;
};

// Walks the descriptors from block first: up to and including the set
// terminator, or up to the first block that is no descriptor, and never
// further than 256 blocks.
DescriptorSet WalkDescriptors(const BlockReader& read, uint64_t first);

// Why the disc is no ISO 9660 disc, as kelvar --check says it: "the image is
// empty", "no ISO 9660 volume descriptor: a UDF-only disc", "no ISO 9660
// primary volume descriptor", the reader's error at block 16, or "not a disc
// image". Nothing when a primary volume descriptor is found.
std::optional<std::string> WhyNoIsoVolume(Disc& disc);

}  // namespace kelvar
